// The per-batch steps of an ingestion, in their fixed order: the H3 column step, then
// the CSAP enrichment. Each runs only when the request asks for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <arrow/record_batch.h>

#include "core/domain/error.h"

namespace vantora {

struct IngestionRequest;
struct ReceivedPayload;

Result<std::shared_ptr<arrow::RecordBatch>> run_batch_steps(const IngestionRequest& request,
                                                            std::shared_ptr<arrow::RecordBatch> batch);

// The steps a streamed read of `payloads` ran, by the names of payload_record.h.
std::vector<std::string> streamed_pipeline_steps(const IngestionRequest& request,
                                                 const std::vector<ReceivedPayload>& payloads);

}  // namespace vantora
