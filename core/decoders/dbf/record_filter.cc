/*
 * Keeps or drops DBF records by testing conditions on their raw field bytes. `bind` looks up each
 * condition's field by exact name and keeps that field's offset and length with the forms allowed,
 * and it fails on the first name the table lacks. `accepts` then trims each bound field of one
 * record, and passes the record only when every condition has at least one form that matches.
 */
#include "core/decoders/dbf/record_filter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/decoders/dbf/value_parsing.h"

namespace vantora {

namespace {

// Lists every field name of the table, in table order, separated by ", ", so the message shows
// what `where=` could have named.
CoreError unknown_field(const std::string& name, const std::vector<DbfField>& fields) {
  std::string listed;
  for (const DbfField& field : fields) {
    if (!listed.empty()) listed += ", ";
    listed += field.name;
  }
  return CoreError::validation("Campo '" + name + "' de where= não existe no arquivo; campos disponíveis: " + listed);
}

// DBF pads values with spaces; some writers leave NULs instead.
bool is_padding(std::uint8_t byte) { return byte == 0x20 || byte == 0x00; }

// Strips padding from both ends; a field of padding only yields an empty view, since `begin`
// reaches `size`. Example: bytes " 12\0" give "12".
std::string_view trimmed(const std::uint8_t* bytes, std::size_t size) {
  std::size_t begin = 0;
  while (begin < size && is_padding(bytes[begin])) ++begin;
  while (size > begin && is_padding(bytes[size - 1])) --size;
  return {reinterpret_cast<const char*>(bytes) + begin, size - begin};
}

bool matches(const ValueMatch& match, std::string_view value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
  switch (match.kind) {
    case ValueMatch::Kind::kEquals: return value == match.text;
    case ValueMatch::Kind::kPrefix: return value.starts_with(match.text);
    // A value that does not parse as a number is outside every range; both bounds are inclusive.
    case ValueMatch::Kind::kNumberRange: {
      double number;
      return dbf_values::parse_real(bytes, value.size(), &number) && match.low <= number && number <= match.high;
    }
    case ValueMatch::Kind::kDateRange: {
      std::int32_t day;
      return dbf_values::parse_date(bytes, value.size(), &day) && match.low_day <= day && day <= match.high_day;
    }
  }
  // Reached only for a kind outside the four listed, which matches nothing.
  return false;
}

}  // namespace

Result<RecordFilter> RecordFilter::bind(const RecordConditions& conditions, const std::vector<DbfField>& fields) {
  RecordFilter filter;
  for (const FieldCondition& condition : conditions) {
    // With duplicate field names, the first one in the table is the one bound.
    auto field = std::find_if(fields.begin(), fields.end(),
                              [&](const DbfField& f) { return f.name == condition.field; });
    if (field == fields.end()) return unknown_field(condition.field, fields);
    filter.bound_.push_back({field->offset, field->length, condition.any_of});
  }
  return filter;
}

// With no conditions bound, every record passes; a condition whose `any_of` is empty refuses every
// record.
bool RecordFilter::accepts(const std::uint8_t* record) const {
  for (const Bound& condition : bound_) {
    const std::string_view value = trimmed(record + condition.offset, condition.length);
    const bool any = std::any_of(condition.any_of.begin(), condition.any_of.end(),
                                 [&](const ValueMatch& match) { return matches(match, value); });
    if (!any) return false;
  }
  return true;
}

}  // namespace vantora
