#include "core/pipeline/batch_steps.h"

#include <arrow/type.h>

#include "core/domain/analytics/csap_enrichment.h"
#include "core/pipeline/h3_column_step.h"
#include "core/pipeline/ingestion.h"

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> run_batch_steps(const IngestionRequest& request,
                                                            std::shared_ptr<arrow::RecordBatch> batch) {
  if (request.coordinate_columns && request.assign_h3) {
    const auto& [latitude, longitude] = *request.coordinate_columns;
    VANTORA_ASSIGN_OR_RETURN(batch, h3_column_step(batch, latitude, longitude, *request.assign_h3));
  }
  if (request.enrich_csap) {
    VANTORA_ASSIGN_OR_RETURN(batch, csap_enrichment_step(batch));
  }
  return batch;
}

}  // namespace vantora
