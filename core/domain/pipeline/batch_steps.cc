/*
 * Passes each batch through unchanged: the request is ignored and the same batch pointer is
 * returned.
 */
#include "core/domain/pipeline/batch_steps.h"

#include <arrow/type.h>

#include "core/domain/pipeline/ingestion.h"

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> run_batch_steps(const IngestionRequest& request,
                                                            std::shared_ptr<arrow::RecordBatch> batch) {
  (void)request;
  return batch;
}

}  // namespace vantora
