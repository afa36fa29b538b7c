// Joins the batches of several ingestions of one source (one per year) into one batch.
#pragma once

#include <memory>

#include <arrow/record_batch.h>

#include "core/domain/error.h"
#include "core/sources/source.h"

namespace vantora {

// Appends, field by field, the columns at the same position in every batch, under the
// schema of the first. Fails with an analytical-transformation error carrying the
// columnar library's description when a column's type differs, a batch lacks a column,
// or a non-nullable field would hold nulls.
Result<std::shared_ptr<arrow::RecordBatch>> concatenate_batches(const Batches& batches);

}  // namespace vantora
