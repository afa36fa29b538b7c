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

// How an ingestion had its rows, beside what the request asks: the steps recorded for it.
struct StepFacts {
  bool from_mirror = false;
  bool from_snapshot = false;
  bool cache_reused = false;
  bool served_offline = false;
  bool snapshot_written = false;
};

// The step names of payload_record.h that ran for `request` over `payloads`, in their order.
std::vector<std::string> pipeline_steps(const IngestionRequest& request, const std::vector<ReceivedPayload>& payloads,
                                        const StepFacts& facts = {});

}  // namespace vantora
