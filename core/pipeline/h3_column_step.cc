/*
 * Appends an H3 cell column to a record batch. Both coordinate columns are found by name and must
 * be Float64. Each row's degrees are converted to radians and passed to geo::h3_cell_from_radians.
 * The cells are built into a nullable uint64 array that becomes the batch's last column.
 */
#include "core/pipeline/h3_column_step.h"

#include <string>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/type.h>

#include "core/domain/transforms/geo/h3_index.h"

namespace vantora {
namespace {

// The first column named exactly `name`.
Result<const arrow::Array*> find_column(const arrow::RecordBatch& batch, std::string_view name) {
  // The scan runs in schema order, so when several fields share a name, the first one is returned.
  const auto& fields = batch.schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->name() == name) return batch.column(static_cast<int>(i)).get();
  }
  return CoreError::validation("Coluna '" + std::string(name) + "' não encontrada");
}

Result<const arrow::DoubleArray*> as_float64(const arrow::Array* column, std::string_view name) {
  // Only DOUBLE passes; a Float32 or integer coordinate column is refused, not converted.
  if (column->type_id() != arrow::Type::DOUBLE) {
    return CoreError::validation("Coluna '" + std::string(name) + "' deve ser do tipo Float64");
  }
  return static_cast<const arrow::DoubleArray*>(column);
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> h3_column_step(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                           std::string_view latitude_column,
                                                           std::string_view longitude_column,
                                                           std::uint8_t resolution) {
  // Both columns are looked up before either type is checked.
  VANTORA_ASSIGN_OR_RETURN(const arrow::Array* latitude_found, find_column(*batch, latitude_column));
  VANTORA_ASSIGN_OR_RETURN(const arrow::Array* longitude_found, find_column(*batch, longitude_column));
  VANTORA_ASSIGN_OR_RETURN(const arrow::DoubleArray* latitude, as_float64(latitude_found, latitude_column));
  VANTORA_ASSIGN_OR_RETURN(const arrow::DoubleArray* longitude, as_float64(longitude_found, longitude_column));
  // Every Arrow failure below becomes this one validation error, with Arrow's status text
  // appended.
  auto fail = [](const arrow::Status& status) {
    return CoreError::validation("Falha ao gerar RecordBatch com coluna H3: " + status.ToString());
  };

  const std::int64_t rows = batch->num_rows();
  arrow::UInt64Builder builder;
  // Reserving every row up front is what makes the UnsafeAppend calls below valid. Each row
  // appends exactly one value or one null, so the reserved capacity is never exceeded.
  if (arrow::Status reserved = builder.Reserve(rows); !reserved.ok()) return fail(reserved);
  for (std::int64_t row = 0; row < rows; ++row) {
    if (latitude->IsNull(row) || longitude->IsNull(row)) {
      builder.UnsafeAppendNull();
      continue;
    }
    const std::optional<std::uint64_t> cell =
        geo::h3_cell_from_radians(latitude->Value(row) * geo::kDegreesToRadians,
                                  longitude->Value(row) * geo::kDegreesToRadians, resolution);
    // A coordinate pair that h3_cell_from_radians rejects yields a null in that row rather than
    // failing the whole batch.
    if (cell) {
      builder.UnsafeAppend(*cell);
    } else {
      builder.UnsafeAppendNull();
    }
  }
  std::shared_ptr<arrow::Array> cells;
  if (arrow::Status finished = builder.Finish(&cells); !finished.ok()) return fail(finished);

  // resolution is a uint8_t, but std::to_string promotes it to an integer, so resolution 9 names
  // the column "h3_res9", not a character code.
  auto field = arrow::field("h3_res" + std::to_string(resolution), arrow::uint64(), /*nullable=*/true);
  // AddColumn returns a new batch; the caller's batch is left unchanged.
  auto extended = batch->AddColumn(batch->num_columns(), std::move(field), std::move(cells));
  if (!extended.ok()) return fail(extended.status());
  return std::move(extended).ValueUnsafe();
}

}  // namespace vantora
