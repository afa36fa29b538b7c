/*
 * Converts between UtcTime, a nanosecond count on the system clock, and RFC 3339 text. Formatting
 * splits the instant into a calendar date and a time of day with the chrono calendar types.
 * Parsing reads the fixed-width fields by position with digits and validates them. It then reads
 * the optional fraction and the required zone and shifts the result to UTC.
 */
#include "core/infrastructure/provenance/utc_time.h"

#include <cstdio>

namespace vantora {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

UtcTime utc_now() {
  // The cast fixes the resolution at nanoseconds, whatever period the system clock has.
  return std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now());
}

std::string format_rfc3339(UtcTime time) {
  // Floor rather than a cast, so instants before 1970 fall into the right earlier day and the time
  // of day stays non-negative.
  const auto day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  const long long fraction = clock.subseconds().count();

  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                             static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                             static_cast<long long>(clock.seconds().count()));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (fraction != 0) {
    // Picks the shortest exact width: 500000000 ns prints ".500", 123456000 ns prints ".123456",
    // and 1500 ns prints ".000001500".
    if (fraction % 1'000'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03lld", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%06lld", fraction / 1'000);
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09lld", fraction);
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  text.push_back('Z');
  return text;
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
  // date-time = full-date ("T" / "t" / " ") partial-time time-offset
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Indexing up to position 16 is in range here because the six reads above have already required
  // at least 19 characters.
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;

  // Each field has two valid digits, but date.ok() below still rejects impossible days such as 30
  // February.
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Second 60 is a leap second; it is kept as the first second of the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  std::size_t pos = 19;
  long long fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    long long scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Each digit is weighted by its place in nanoseconds: ".5" gives 500000000. After the ninth
      // digit scale is 0, so further digits add nothing.
      fraction += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }

  seconds offset{0};
  // A zone is required; text that ends after the seconds or the fraction is refused.
  if (pos >= text.size()) return std::nullopt;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const auto offset_hour = digits(text, pos + 1, 2);
    const auto offset_minute = digits(text, pos + 4, 2);
    if (!offset_hour || !offset_minute || text[pos + 3] != ':') return std::nullopt;
    if (*offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    // An offset of +05:30 is 19800 s; subtracting it below turns 12:00+05:30 into 06:30Z.
    offset = std::chrono::hours{*offset_hour} + std::chrono::minutes{*offset_minute};
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const auto utc = std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                   seconds{*second} - offset;
  // Nanoseconds in 64 bits reach from 1677 to 2262; later or earlier instants do not fit.
  constexpr auto kLimit = std::chrono::duration_cast<seconds>(nanoseconds::max()) - seconds{1};
  // The bound stays one second inside the representable range, so adding the fraction, which is
  // below one second, cannot overflow.
  if (utc.time_since_epoch() > kLimit || utc.time_since_epoch() < -kLimit) return std::nullopt;
  return UtcTime{utc + nanoseconds{fraction}};
}

}  // namespace vantora
