/*
 * Builds one record batch by concatenating the arrays of every input batch, column position by
 * column position, under the first batch's schema. The row count is the sum of the inputs' counts,
 * and fields are matched by index, not by name.
 */
#include "core/pipeline/concatenation.h"

#include <arrow/array.h>
#include <arrow/array/concatenate.h>
#include <arrow/type.h>

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> concatenate_batches(const Batches& batches) {
  // An empty list has no schema to take, so it fails.
  if (batches.empty()) return CoreError::analytical_transform("nenhum lote para concatenar");
  const std::shared_ptr<arrow::Schema>& schema = batches.front()->schema();
  std::int64_t rows = 0;
  for (const auto& batch : batches) rows += batch->num_rows();

  arrow::ArrayVector columns;
  columns.reserve(static_cast<std::size_t>(schema->num_fields()));
  for (int field = 0; field < schema->num_fields(); ++field) {
    arrow::ArrayVector pieces;
    pieces.reserve(batches.size());
    for (const auto& batch : batches) {
      // A batch with fewer columns than the first schema fails; extra columns in later batches are
      // ignored, since only the first schema's fields are walked.
      if (field >= batch->num_columns()) {
        return CoreError::analytical_transform("batch with " + std::to_string(batch->num_columns()) +
                                               " columns has no column for field '" +
                                               schema->field(field)->name() + "'");
      }
      pieces.push_back(batch->column(field));
    }
    // Concatenate fails when the pieces' types differ, and its status text becomes the error.
    arrow::Result<std::shared_ptr<arrow::Array>> joined = arrow::Concatenate(pieces);
    if (!joined.ok()) return CoreError::analytical_transform(joined.status().ToString());
    // Checked on the joined array: a null that a later batch brings into a field the first schema
    // marks non-nullable is rejected here.
    if (!schema->field(field)->nullable() && (*joined)->null_count() > 0) {
      return CoreError::analytical_transform("Invalid: field '" + schema->field(field)->name() +
                                             "' is not nullable but its column holds nulls");
    }
    columns.push_back(*std::move(joined));
  }
  return arrow::RecordBatch::Make(schema, rows, std::move(columns));
}

}  // namespace vantora
