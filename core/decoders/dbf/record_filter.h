// Conditions on a DBF table's records, tested on each record's raw bytes before
// any of its values is decoded, so rows that fail are never built.
//
// A condition names a field and the forms its value may take; a record passes
// when every condition holds, and a condition holds when any of its forms
// matches the field's bytes with spaces and NULs trimmed at both ends:
//   equals        the trimmed bytes are exactly the text
//   prefix        the trimmed bytes start with the text
//   number range  the trimmed bytes read as a number (value_parsing.h), low <= x <= high
//   date range    the trimmed bytes read as a YYYYMMDD date, low <= day <= high
// A value that does not read as a number or a date is outside every range.
//
// Binding the conditions to a table's fields fails (validation error) on a field
// the table lacks:
//   "Campo '{name}' de where= não existe no arquivo; campos disponíveis: {A, B, ...}"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/decoders/dbf/header.h"
#include "core/domain/error.h"

namespace vantora {

struct ValueMatch {
  enum class Kind : std::uint8_t { kEquals, kPrefix, kNumberRange, kDateRange };

  Kind kind = Kind::kEquals;
  std::string text;           // equals, prefix
  double low = 0, high = 0;   // number range, inclusive
  std::int32_t low_day = 0;   // date range, days since 1970-01-01, inclusive
  std::int32_t high_day = 0;

  static ValueMatch equals(std::string text) { return {Kind::kEquals, std::move(text)}; }
  static ValueMatch prefix(std::string text) { return {Kind::kPrefix, std::move(text)}; }
  static ValueMatch number_range(double low, double high) { return {Kind::kNumberRange, {}, low, high}; }
  static ValueMatch date_range(std::int32_t low, std::int32_t high) {
    return {Kind::kDateRange, {}, 0, 0, low, high};
  }
  bool operator==(const ValueMatch&) const = default;
};

struct FieldCondition {
  std::string field;  // the raw field name, as the table spells it
  std::vector<ValueMatch> any_of;
  bool operator==(const FieldCondition&) const = default;
};

using RecordConditions = std::vector<FieldCondition>;

// The conditions bound to one table's field layout.
class RecordFilter {
 public:
  RecordFilter() = default;
  static Result<RecordFilter> bind(const RecordConditions& conditions, const std::vector<DbfField>& fields);

  bool empty() const { return bound_.empty(); }
  // `record` points at the byte after the deletion flag; every bound field lies within it.
  bool accepts(const std::uint8_t* record) const;

 private:
  struct Bound {
    std::uint32_t offset;
    std::uint32_t length;
    std::vector<ValueMatch> any_of;
  };
  std::vector<Bound> bound_;
};

}  // namespace vantora
