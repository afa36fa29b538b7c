// What the mapping harnesses demand of every reading and every canonical batch: any
// departure aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/sources/column_rules.h"
#include "core/sources/mapped_source.h"

namespace vantora::fuzzing {

// One valid value per raw row.
inline void check(const arrow::Result<ArrayPtr>& column, std::int64_t rows) {
  if (!column.ok() || (*column)->length() != rows || !(*column)->ValidateFull().ok()) std::abort();
}

// The source's schema, one row per raw row, valid arrays and no null in a column
// declared non-nullable.
inline void check_mapping(const MappedSource& source, const arrow::RecordBatch& raw) {
  auto canonical = source.normalise_table(raw);
  if (!canonical.ok()) std::abort();
  const arrow::RecordBatch& batch = **canonical;
  if (batch.num_rows() != raw.num_rows() || !batch.schema()->Equals(*source.schema()) ||
      !batch.ValidateFull().ok()) {
    std::abort();
  }
  for (int i = 0; i < batch.num_columns(); ++i) {
    if (!batch.schema()->field(i)->nullable() && batch.column(i)->null_count() != 0) std::abort();
  }
}

inline std::shared_ptr<const MappedSource> mapped(SourcePtr source) {
  return std::dynamic_pointer_cast<const MappedSource>(std::move(source));
}

}  // namespace vantora::fuzzing
