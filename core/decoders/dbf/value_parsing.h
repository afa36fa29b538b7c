// Parsing one DBF field value from its raw bytes. Every parser returns false
// for a null: bad values never fail a read, they become nulls.
//
// Format notes: numbers are right-aligned ASCII ("   -12", "  3.14"), dates are
// YYYYMMDD, logicals one letter (T/F/Y/N, "?" for unknown); padding is spaces.
// Non-text fields must be valid UTF-8 and are trimmed of Unicode white space at
// both ends before they are parsed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/decoders/dbf/text_decoding.h"

namespace vantora::dbf_values {

// Signed 64-bit decimal integer: optional sign, one or more digits, nothing else.
bool parse_integer(const std::uint8_t* bytes, std::size_t size, std::int64_t* out) noexcept;

// 64-bit float in the usual decimal syntax, or inf / infinity / nan in any case.
bool parse_real(const std::uint8_t* bytes, std::size_t size, double* out) noexcept;

// Days since 1970-01-01 of an 8-byte "%Y%m%d" value that names a real date.
bool parse_date(const std::uint8_t* bytes, std::size_t size, std::int32_t* out) noexcept;

enum class Logical : std::uint8_t { kNull, kFalse, kTrue };

// Leading spaces skipped; the first other byte decides.
inline Logical parse_logical(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::size_t i = 0;
  while (i < size && bytes[i] == 0x20) ++i;
  if (i == size) return Logical::kNull;
  switch (bytes[i]) {
    case 'T': case 't': case 'Y': case 'y': return Logical::kTrue;
    case 'F': case 'f': case 'N': case 'n': return Logical::kFalse;
    default: return Logical::kNull;
  }
}

// Days from 1970-01-01 to a proleptic Gregorian date; false when the date does not exist.
bool days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day, std::int32_t* out) noexcept;

}  // namespace vantora::dbf_values
