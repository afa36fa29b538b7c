/*
 * Turns a source's table of ColumnMapping rows into its canonical schema, tells whether every
 * column has its conversion, finds the raw fields the rules read, and runs the rules over a
 * decoded raw table to build the canonical batch. fields_read_by and map_columns both go through
 * RawTable, so a rule is written once and serves both discovery and conversion. Every failure of
 * the columnar library while building is reported with the source's AssemblyFailure kind and
 * message prefix.
 */
#include "core/sources/mapping.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantora {

std::shared_ptr<arrow::Schema> schema_of(std::span<const ColumnMapping> columns) {
  arrow::FieldVector fields;
  fields.reserve(columns.size());
  for (const auto& column : columns) {
    fields.push_back(arrow::field(std::string(column.name), column.type, column.nullable));
  }
  return arrow::schema(std::move(fields));
}

bool is_complete(std::span<const ColumnMapping> columns) {
  for (const auto& column : columns) {
    if (!column.rule) return false;
  }
  return true;
}

std::vector<std::string> fields_read_by(std::span<const ColumnMapping> columns) {
  // A batch with no columns and no rows: the rules run on it only so that the RawTable built over
  // `fields` records each field they look up, and their results are discarded.
  const auto empty = arrow::RecordBatch::Make(arrow::schema({}), 0, arrow::ArrayVector{});
  std::vector<std::string> fields;
  const RawTable table(*empty, fields);
  for (const auto& column : columns) {
    if (column.rule) (void)column.rule(table);
  }
  // Sorting then unique leaves one entry when two rules read the same field, as when both look up
  // "CD_IBGE".
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  return fields;
}

Result<std::shared_ptr<arrow::RecordBatch>> map_columns(std::span<const ColumnMapping> columns,
                                                        const std::shared_ptr<arrow::Schema>& schema,
                                                        const arrow::RecordBatch& raw,
                                                        const AssemblyFailure& failure,
                                                        std::string_view file_stem, std::int64_t first_row) {
  auto fail = [&failure](const arrow::Status& status) {
    return CoreError(failure.kind, std::string(failure.message_prefix) + status.ToString());
  };
  const RawTable table(raw, file_stem, first_row);
  std::vector<ArrayPtr> arrays;
  arrays.reserve(columns.size());
  for (const auto& column : columns) {
    // A column with no rule fails the whole batch with NotImplemented rather than being left out,
    // so the batch never lacks a column of `schema`.
    if (!column.rule) {
      return fail(arrow::Status::NotImplemented("no conversion for column '", column.name, "'"));
    }
    arrow::Result<ArrayPtr> built = column.rule(table);
    if (!built.ok()) return fail(built.status());
    arrays.push_back(std::move(built).ValueUnsafe());
  }
  // The row count is the raw table's, so each rule must yield one value per raw row; Validate
  // reports a length or type that differs from `schema`.
  auto batch = arrow::RecordBatch::Make(schema, raw.num_rows(), std::move(arrays));
  if (arrow::Status valid = batch->Validate(); !valid.ok()) return fail(valid);
  return batch;
}

}  // namespace vantora
