#include "core/decoders/dbf/value_parsing.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>

namespace vantora::dbf_values {

namespace {

// Bounds of the trimmed value, or false when the bytes are not valid UTF-8.
struct Trimmed {
  const std::uint8_t* bytes;
  std::size_t size;
};

// ASCII trimming: the fast path for the ordinary padded value.
inline Trimmed trim_ascii(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::size_t begin = 0;
  while (begin < size && is_ascii_white_space(bytes[begin])) ++begin;
  std::size_t end = size;
  while (end > begin && is_ascii_white_space(bytes[end - 1])) --end;
  return {bytes + begin, end - begin};
}

// Full rule for values holding non-ASCII bytes: valid UTF-8 or null, Unicode trimming.
inline bool trim_unicode(const std::uint8_t* bytes, std::size_t size, Trimmed* out) noexcept {
  if (!is_valid_utf8(bytes, size)) return false;
  std::size_t end = utf8_trim_end(bytes, size);
  std::size_t begin = utf8_white_space_prefix(bytes, end);
  *out = {bytes + begin, end - begin};
  return true;
}

inline bool is_digit(std::uint8_t c) noexcept { return static_cast<std::uint8_t>(c - '0') < 10; }

bool integer_of(const std::uint8_t* s, std::size_t n, std::int64_t* out) noexcept {
  if (n == 0) return false;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
    if (n == 1) return false;
  }
  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    std::uint8_t digit = static_cast<std::uint8_t>(s[i] - '0');
    if (digit > 9) return false;
    if (__builtin_mul_overflow(magnitude, 10u, &magnitude) || __builtin_add_overflow(magnitude, digit, &magnitude)) {
      return false;
    }
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > kMaxPositive + 1) return false;
    *out = static_cast<std::int64_t>(0 - magnitude);
  } else {
    if (magnitude > kMaxPositive) return false;
    *out = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

inline char lower(std::uint8_t c) noexcept { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool equals_ignoring_case(const std::uint8_t* s, std::size_t n, const char* word) noexcept {
  std::size_t len = std::strlen(word);
  if (n != len) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (lower(s[i]) != word[i]) return false;
  }
  return true;
}

// digits [ "." digits ] with at least one digit, then [ ("e"|"E") [sign] digits ], and nothing else.
bool is_decimal_syntax(const std::uint8_t* s, std::size_t n) noexcept {
  std::size_t i = 0, digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == n;
}

// digits [ "." digits ], at least one digit, at most 15 in all and no exponent:
// the digits form an integer below 2^53 and the scale a power of ten below 10^22,
// both exact doubles, so one division gives the correctly rounded value.
bool simple_decimal(const std::uint8_t* s, std::size_t n, double* out) noexcept {
  static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  std::size_t count = 0, fraction = 0, i = 0;
  for (; i < n && is_digit(s[i]); ++i, ++count) digits = digits * 10 + (s[i] - '0');
  if (i < n && s[i] == '.') {
    for (++i; i < n && is_digit(s[i]); ++i, ++count, ++fraction) digits = digits * 10 + (s[i] - '0');
  }
  if (i != n || count == 0 || count > 15) return false;
  *out = static_cast<double>(digits) / kPowersOfTen[fraction];
  return true;
}

// Values beyond the double range round to infinity or zero, as strtod rounds them.
double out_of_range_value(const std::uint8_t* s, std::size_t n) noexcept {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string text(reinterpret_cast<const char*>(s), n);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

bool real_of(const std::uint8_t* s, std::size_t n, double* out) noexcept {
  if (n == 0) return false;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    ++s;
    --n;
    if (n == 0) return false;
  }
  double value;
  if (!is_digit(s[0]) && s[0] != '.') {
    if (equals_ignoring_case(s, n, "inf") || equals_ignoring_case(s, n, "infinity")) {
      value = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_case(s, n, "nan")) {
      value = std::numeric_limits<double>::quiet_NaN();
    } else {
      return false;
    }
  } else if (simple_decimal(s, n, &value)) {
    // Exact: the common "digits.digits" value with few enough digits.
  } else {
    if (!is_decimal_syntax(s, n)) return false;
    const char* first = reinterpret_cast<const char*>(s);
    auto [end, error] = std::from_chars(first, first + n, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
      value = out_of_range_value(s, n);
    } else if (error != std::errc() || end != first + n) {
      return false;
    }
  }
  *out = negative ? -value : value;
  return true;
}

// Up to `max_digits` digits (at least one) at s[*at]; false on none or on overflow.
bool scan_number(const std::uint8_t* s, std::size_t n, std::size_t* at, std::size_t max_digits,
                 std::int64_t* out) noexcept {
  std::size_t i = *at;
  std::int64_t value = 0;
  std::size_t count = 0;
  while (i < n && count < max_digits && is_digit(s[i])) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, s[i] - '0', &value)) return false;
    ++i;
    ++count;
  }
  if (count == 0) return false;
  *at = i;
  *out = value;
  return true;
}

// The "%Y%m%d" pattern on trimmed, valid UTF-8 text: white space may precede each
// number; the year takes up to 4 digits, or any number after an explicit sign.
bool date_of_pattern(const std::uint8_t* s, std::size_t n, std::int32_t* out) noexcept {
  std::size_t at = utf8_white_space_prefix(s, n);
  std::int64_t year, month, day;
  if (at < n && (s[at] == '+' || s[at] == '-')) {
    bool negative = s[at] == '-';
    ++at;
    if (!scan_number(s, n, &at, std::numeric_limits<std::size_t>::max(), &year)) return false;
    if (negative) year = -year;
  } else if (!scan_number(s, n, &at, 4, &year)) {
    return false;
  }
  at += utf8_white_space_prefix(s + at, n - at);
  if (!scan_number(s, n, &at, 2, &month)) return false;
  at += utf8_white_space_prefix(s + at, n - at);
  if (!scan_number(s, n, &at, 2, &day)) return false;
  if (at != n) return false;
  return days_from_civil(year, month, day, out);
}

bool date_of(const std::uint8_t* s, std::size_t n, std::int32_t* out) noexcept {
  if (n != 8) return false;
  bool all_digits = true;
  for (std::size_t i = 0; i < 8; ++i) all_digits &= is_digit(s[i]);
  if (all_digits) {
    auto number = [s](std::size_t from, std::size_t count) {
      std::int64_t v = 0;
      for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
      return v;
    };
    return days_from_civil(number(0, 4), number(4, 2), number(6, 2), out);
  }
  return date_of_pattern(s, n, out);
}

}  // namespace

bool days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day, std::int32_t* out) noexcept {
  // The range of dates the calendar arithmetic below and a 32-bit day count both hold.
  constexpr std::int64_t kMinYear = -262144, kMaxYear = 262143;
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::int64_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  std::int64_t month_days = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > month_days) return false;
  // Count from March so the leap day closes the year; 400-year cycles of 146097 days.
  std::int64_t y = month <= 2 ? year - 1 : year;
  std::int64_t cycle = (y >= 0 ? y : y - 399) / 400;
  std::int64_t year_of_cycle = y - cycle * 400;
  std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
  std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  std::int64_t day_of_cycle = year_of_cycle * 365 + year_of_cycle / 4 - year_of_cycle / 100 + day_of_year;
  constexpr std::int64_t kDaysFromYearZeroMarchToEpoch = 719468;
  *out = static_cast<std::int32_t>(cycle * 146097 + day_of_cycle - kDaysFromYearZeroMarchToEpoch);
  return true;
}

bool parse_integer(const std::uint8_t* bytes, std::size_t size, std::int64_t* out) noexcept {
  Trimmed t = trim_ascii(bytes, size);
  if (integer_of(t.bytes, t.size, out)) return true;
  if (is_ascii(bytes, size)) return false;
  return trim_unicode(bytes, size, &t) && integer_of(t.bytes, t.size, out);
}

bool parse_real(const std::uint8_t* bytes, std::size_t size, double* out) noexcept {
  Trimmed t = trim_ascii(bytes, size);
  if (real_of(t.bytes, t.size, out)) return true;
  if (is_ascii(bytes, size)) return false;
  return trim_unicode(bytes, size, &t) && real_of(t.bytes, t.size, out);
}

bool parse_date(const std::uint8_t* bytes, std::size_t size, std::int32_t* out) noexcept {
  Trimmed t = trim_ascii(bytes, size);
  if (is_ascii(bytes, size)) return date_of(t.bytes, t.size, out);
  return trim_unicode(bytes, size, &t) && date_of(t.bytes, t.size, out);
}

}  // namespace vantora::dbf_values
