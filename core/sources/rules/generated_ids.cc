/*
 * Builds record id columns. A row whose id text is non-empty keeps that text; any other row gets
 * an id generated by `ids_or_generated` from a prefix and its row number. The table's
 * `first_row()` is passed with the row count. The prefix includes the file stem when it is known.
 */
#include "core/sources/rules/generated_ids.h"

#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

namespace {

// "{prefix}_{stem}_" for a table whose file is known, else "{prefix}_": the row number
// alone repeats in every file, so ids generated for two files of one request would collide.
std::string generated_prefix(const std::string& prefix, const RawTable& table) {
  std::string out = prefix + "_";
  // Example: prefix "SIM" with stem "DOSP2020" gives "SIM_DOSP2020_"; with an empty stem it gives
  // "SIM_".
  if (!table.file_stem().empty()) out.append(table.file_stem()).push_back('_');
  return out;
}

}  // namespace

ColumnRule record_id_or_generated(std::string field, std::string prefix, int bytes_per_row) {
  return [field = std::move(field), prefix = std::move(prefix),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // Only when the helper returns the raw column under these options is it used without building
    // ids.
    if (ArrayPtr same = shared_when_unchanged(table, field, {.nulls = false, .empty = false})) return same;
    TextReading reading(table, field);
    return ids_or_generated(table.num_rows(), table.first_row(), generated_prefix(prefix, table), bytes_per_row,
                            [&](std::int64_t row) {
                              auto text = reading.at(row);
                              // An empty id counts as missing, so a blank row gets a generated id
                              // rather than "".
                              return text && !text->empty() ? text : std::nullopt;
                            });
  };
}

ColumnRule first_id_or_generated(FieldList fields, std::string prefix, int bytes_per_row) {
  return [fields = std::move(fields), prefix = std::move(prefix),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return ids_or_generated(table.num_rows(), table.first_row(), generated_prefix(prefix, table), bytes_per_row,
                            [&](std::int64_t row) {
                              // The same rule as above, expressed as an acceptance test, so an
                              // empty first field lets a later field give the id.
                              return reading.at(row, [](std::string_view value) { return !value.empty(); });
                            });
  };
}

}  // namespace vantora
