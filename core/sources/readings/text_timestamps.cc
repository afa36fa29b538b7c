/*
 * Turns instants written as text into seconds since 1970-01-01 00:00:00 UTC, and INMET's "HHMM"
 * hour fields into seconds into the day. parse_text_timestamp trims the text, rebuilds the date as
 * eight digits for parse_year_month_day, then hands the rest to clock_time and utc_offset in that
 * order, each starting where the one before stopped. The small helpers only read the view and
 * write through their out-parameters when they succeed.
 */
#include "core/sources/readings/text_timestamps.h"

#include <string>

#include "core/sources/readings/text_dates.h"

namespace vantora {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Reads exactly `count` ASCII digits from `at`; a run past the end or any other byte fails and
// leaves `*value` unchanged.
bool digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
  if (at + count > text.size()) return false;
  int out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  *value = out;
  return true;
}

// "HH:MM" at `at`, with ":SS" when present; the position after it in `*end`.
bool clock_time(std::string_view text, std::size_t at, std::int32_t* seconds, std::size_t* end) {
  int hours = 0;
  int minutes = 0;
  int secs = 0;
  // The `at + 2 >= size` test guards the read of the colon, since digits() only checked the two
  // hour bytes.
  if (!digits(text, at, 2, &hours) || at + 2 >= text.size() || text[at + 2] != ':' ||
      !digits(text, at + 3, 2, &minutes)) {
    return false;
  }
  std::size_t next = at + 5;
  if (next < text.size() && text[next] == ':') {
    if (!digits(text, next + 1, 2, &secs)) return false;
    next += 3;
    // A fraction after the seconds is skipped digit by digit and never rounds the result.
    if (next < text.size() && text[next] == '.') {
      ++next;
      while (next < text.size() && text[next] >= '0' && text[next] <= '9') ++next;
    }
  }
  // Seconds up to 60 pass so that a leap second is accepted.
  if (hours > 23 || minutes > 59 || secs > 60) return false;
  *seconds = hours * 3600 + minutes * 60 + secs;
  *end = next;
  return true;
}

// "", "Z", "+HH:MM" or "-HH:MM" (also without the colon): seconds east of UTC.
bool utc_offset(std::string_view rest, std::int32_t* seconds) {
  if (rest.empty() || rest == "Z") {
    *seconds = 0;
    return true;
  }
  if (rest[0] != '+' && rest[0] != '-') return false;
  int hours = 0;
  int minutes = 0;
  // Only "+HHMM" (five bytes) or "+HH:MM" (six, colon at 3) are accepted; "+HH" alone fails.
  const bool colon = rest.size() == 6 && rest[3] == ':';
  if (!(rest.size() == 5 || colon) || !digits(rest, 1, 2, &hours) || !digits(rest, colon ? 4 : 3, 2, &minutes) ||
      hours > 14 || minutes > 59) {
    return false;
  }
  *seconds = (rest[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_text_timestamp(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Both separators must be the same, so "2024-01/02" is refused; the digits and the calendar are
  // checked by parse_year_month_day.
  if (text.size() < 10 || (text[4] != '-' && text[4] != '/') || text[7] != text[4]) return std::nullopt;
  const std::string compact = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
                              std::string(text.substr(8, 2));
  const std::optional<std::int32_t> days = parse_year_month_day(compact);
  if (!days.has_value()) return std::nullopt;
  std::int32_t seconds = 0;
  std::size_t end = 10;
  if (end < text.size() && (text[end] == 'T' || text[end] == ' ')) {
    if (!clock_time(text, end + 1, &seconds, &end)) return std::nullopt;
  }
  std::int32_t offset = 0;
  if (!utc_offset(text.substr(end), &offset)) return std::nullopt;
  // The offset is subtracted: "1970-01-01 12:00-03:00" gives 0 * 86400 + 43200 - (-10800) = 54000.
  return static_cast<std::int64_t>(*days) * kSecondsPerDay + seconds - offset;
}

std::optional<std::int32_t> parse_hour_minute(std::string_view text) noexcept {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only trailing spaces are trimmed, so a leading space makes the size differ from 4 and fails;
  // "0930" gives 34200.
  if (text.size() > 4 && text.substr(4) == " UTC") text = text.substr(0, 4);
  int hours = 0;
  int minutes = 0;
  if (text.size() != 4 || !digits(text, 0, 2, &hours) || !digits(text, 2, 2, &minutes) || hours > 23 ||
      minutes > 59) {
    return std::nullopt;
  }
  return hours * 3600 + minutes * 60;
}

}  // namespace vantora
