// Dates written as text in DATASUS fields: the patterns a source can declare for a
// field, and their parsers (days since 1970-01-01, nothing for an impossible date).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantora {

// How a source writes dates in text fields. DBF date fields (type D) are always read;
// a text field holds a date only where the source declares its pattern.
enum class TextDate : std::uint8_t {
  kNone,
  // Exactly eight digits after trimming: year, month, day (real SIH files, C8).
  kYearMonthDay,
  // Exactly eight digits after trimming: day, month, year (real SIM and SINASC files, C8).
  kDayMonthYear,
  // Exactly six digits after trimming: year and month, read as the first day of that
  // month (competence months of real SIA files, C6).
  kYearMonth,
  // Six digits YYMMDD (SIM of the ICD-9 era, SIH before 2008). Day 00, written where only
  // the month was known, reads as the first day of the month.
  kShortYearMonthDay,
  // Eight digits YYYYMMDD or six digits YYMMDD: one field of a source written both ways
  // over the years (SIH's DT_INTER).
  kYearMonthDayOrShort,
  // Six digits YYYYMM or four digits YYMM, as the first day of the month (SIA's PA_DATREF).
  kYearMonthOrShort,
};

// The full year of a two-digit year of a DATASUS file: 19YY from 50 on, else 20YY. The
// systems that wrote two-digit years began in the 1970s and left them by 2008.
constexpr unsigned full_year_of(unsigned two_digits) noexcept {
  return two_digits >= 50 ? 1900 + two_digits : 2000 + two_digits;
}

// Days since 1970-01-01 of `text` written in `pattern`; false when it is not such a date.
bool parse_text_date(std::string_view text, TextDate pattern, std::int32_t* days) noexcept;

// Days since 1970-01-01 of eight ASCII digits YYYYMMDD, or nothing for anything else.
std::optional<std::int32_t> parse_year_month_day(std::string_view text) noexcept;
// Days since 1970-01-01 of eight ASCII digits DDMMYYYY, or nothing for anything else.
std::optional<std::int32_t> parse_day_month_year(std::string_view text) noexcept;
// Days since 1970-01-01 of the first day of the month written as six ASCII digits YYYYMM,
// or nothing for anything else.
std::optional<std::int32_t> parse_year_month(std::string_view text) noexcept;

}  // namespace vantora
