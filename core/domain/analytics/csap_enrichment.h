// CSAP enrichment: flags every admission of a batch with its CSAP group.
//
// Adds, or overwrites in place, three columns:
//   is_csap          Boolean, not nullable   true for a CSAP row, false otherwise
//   csap_group_id    UInt8, nullable         the group 1..19, null otherwise
//   csap_group_name  UTF-8, nullable         the group's Portuguese name, null otherwise
// A null diagnosis is not CSAP. Existing fields with those names keep their position and
// take the new type; missing ones are appended last, in the order above. Every other
// column of the result is the input's own column data, shared, not copied.
//
// Errors:
//   SchemaIncompatibility  no usable principal-diagnosis column (same text as the evaluation);
//   AnalyticalTransform    the columnar library's description when it refuses the batch.
#pragma once

#include <arrow/type_fwd.h>

#include <memory>

#include "core/domain/error.h"

namespace vantora {

inline constexpr char kMainDiagnosisField[] = "main_diagnosis_icd10";

Result<std::shared_ptr<arrow::RecordBatch>> enrich_csap(const std::shared_ptr<arrow::RecordBatch>& batch);

// The ingestion pipeline's batch step: enriches only a batch whose schema has a field
// named exactly main_diagnosis_icd10; any other batch is returned as it is. (Which
// column the diagnoses come from is still decided by the role lookup.)
Result<std::shared_ptr<arrow::RecordBatch>> csap_enrichment_step(const std::shared_ptr<arrow::RecordBatch>& batch);

}  // namespace vantora
