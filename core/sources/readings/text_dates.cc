#include "core/sources/readings/text_dates.h"

#include <algorithm>
#include <cstring>

namespace vantora {
namespace {

// Whether the eight bytes of `word` are all ASCII digits.
constexpr bool all_digits(std::uint64_t word) noexcept {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull, kZeros = 0x3030303030303030ull;
  // With every high nibble 3, each byte minus '0' is 0..15; adding 0x76 sets the top bit
  // exactly of those above 9.
  return (word & kHighNibbles) == kZeros && ((word - kZeros + 0x7676767676767676ull) & 0x8080808080808080ull) == 0;
}

// Days since 1970-01-01 of eight ASCII digits, the year, month and day starting at the
// given offsets. Dates are read row by row from large files, so the digits are checked
// eight at a time and the calendar is plain arithmetic.
bool parse_eight_digits(std::string_view text, int year_at, int month_at, int day_at, std::int32_t* days) noexcept {
  if (text.size() != 8) return false;
  std::uint64_t word;
  std::memcpy(&word, text.data(), 8);
  if (!all_digits(word)) return false;
  auto digit = [&text](int i) { return static_cast<unsigned>(text[i] - '0'); };
  const unsigned year = digit(year_at) * 1000 + digit(year_at + 1) * 100 + digit(year_at + 2) * 10 + digit(year_at + 3);
  const unsigned month = digit(month_at) * 10 + digit(month_at + 1);
  const unsigned day = digit(day_at) * 10 + digit(day_at + 1);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kMonthDays[month - 1] + (month == 2 && leap)) return false;
  // Days counted from 1 March of year -400 (years run from March, so the leap day ends a
  // year; starting 400 years early keeps year 0 positive), moved to 1970-01-01.
  constexpr int kDaysFromStartTo1970 = 719468 + 146097;
  const unsigned march_year = year + 400 - (month <= 2);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned count = march_year * 365 + march_year / 4 - march_year / 100 + march_year / 400 + day_of_year;
  *days = static_cast<std::int32_t>(count) - kDaysFromStartTo1970;
  return true;
}

// Six digits YYYYMM, as the first day of that month.
bool parse_six_digits(std::string_view text, std::int32_t* days) noexcept {
  if (text.size() != 6) return false;
  char first_day[8];
  std::copy(text.begin(), text.end(), first_day);
  first_day[6] = '0';
  first_day[7] = '1';
  return parse_eight_digits(std::string_view(first_day, 8), 0, 4, 6, days);
}

// Digits with a two-digit year first, as the same digits with the full year.
bool widen_year(std::string_view text, char* out) noexcept {
  if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  const unsigned year = full_year_of(static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0')));
  out[0] = static_cast<char>('0' + year / 1000);
  out[1] = static_cast<char>('0' + year / 100 % 10);
  std::copy(text.begin(), text.end(), out + 2);
  return true;
}

// Six digits YYMMDD; day 00 as the first of the month.
bool parse_short_year_month_day(std::string_view text, std::int32_t* days) noexcept {
  char full[8];
  if (text.size() != 6 || !widen_year(text, full)) return false;
  if (full[6] == '0' && full[7] == '0') full[7] = '1';
  return parse_eight_digits(std::string_view(full, 8), 0, 4, 6, days);
}

// Four digits YYMM, as the first day of the month.
bool parse_short_year_month(std::string_view text, std::int32_t* days) noexcept {
  char full[6];
  if (text.size() != 4 || !widen_year(text, full)) return false;
  return parse_six_digits(std::string_view(full, 6), days);
}

}  // namespace

bool parse_text_date(std::string_view text, TextDate pattern, std::int32_t* days) noexcept {
  switch (pattern) {
    case TextDate::kYearMonthDay: return parse_eight_digits(text, 0, 4, 6, days);
    case TextDate::kDayMonthYear: return parse_eight_digits(text, 4, 2, 0, days);
    case TextDate::kYearMonth: return parse_six_digits(text, days);
    case TextDate::kShortYearMonthDay: return parse_short_year_month_day(text, days);
    case TextDate::kYearMonthDayOrShort:
      return parse_eight_digits(text, 0, 4, 6, days) || parse_short_year_month_day(text, days);
    case TextDate::kYearMonthOrShort: return parse_six_digits(text, days) || parse_short_year_month(text, days);
    case TextDate::kNone: break;
  }
  return false;
}

std::optional<std::int32_t> parse_year_month_day(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_eight_digits(text, 0, 4, 6, &days)) return std::nullopt;
  return days;
}

std::optional<std::int32_t> parse_day_month_year(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_eight_digits(text, 4, 2, 0, &days)) return std::nullopt;
  return days;
}

std::optional<std::int32_t> parse_year_month(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_six_digits(text, &days)) return std::nullopt;
  return days;
}

}  // namespace vantora
