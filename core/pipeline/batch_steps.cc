/*
 * Runs the optional per-batch transforms of an ingestion, and names in order the steps an
 * ingestion went through for its provenance record. run_batch_steps applies the H3 column step and
 * then the CSAP enrichment to one batch, stopping at the first error. pipeline_steps builds the
 * matching list of step names from the request, the received payloads and the StepFacts.
 */
#include "core/pipeline/batch_steps.h"

#include <arrow/type.h>

#include "core/domain/analytics/csap_enrichment.h"
#include "core/pipeline/h3_column_step.h"
#include "core/pipeline/ingestion.h"
#include "core/pipeline/payload_record.h"

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> run_batch_steps(const IngestionRequest& request,
                                                            std::shared_ptr<arrow::RecordBatch> batch) {
  // H3 needs both a coordinate pair and a resolution; either one alone skips the step.
  // pipeline_steps uses the same test, so the record matches what ran.
  if (request.coordinate_columns && request.assign_h3) {
    const auto& [latitude, longitude] = *request.coordinate_columns;
    VANTORA_ASSIGN_OR_RETURN(batch, h3_column_step(batch, latitude, longitude, *request.assign_h3));
  }
  if (request.enrich_csap) {
    VANTORA_ASSIGN_OR_RETURN(batch, csap_enrichment_step(batch));
  }
  return batch;
}

std::vector<std::string> pipeline_steps(const IngestionRequest& request, const std::vector<ReceivedPayload>& payloads,
                                        const StepFacts& facts) {
  std::vector<std::string> steps;
  // A snapshot takes the place of download, decode and map, so none of those names appears; the
  // batch steps after it are still listed.
  if (facts.from_snapshot) {
    steps.emplace_back("snapshot_fallback");
  } else {
    steps.emplace_back(facts.from_mirror ? "download_mirror" : "download");
    if (facts.cache_reused) steps.emplace_back("cache_reuse");
    if (facts.served_offline) steps.emplace_back("cache_offline");
    // explode_dbc is listed once, however many payloads names_dbc_file accepts.
    for (const ReceivedPayload& payload : payloads) {
      if (names_dbc_file(payload.location)) {
        steps.emplace_back("explode_dbc");
        break;
      }
    }
    steps.emplace_back("decode");
    steps.emplace_back("map");
  }
  if (request.coordinate_columns && request.assign_h3) steps.emplace_back("h3");
  if (request.enrich_csap) steps.emplace_back("csap_enrichment");
  if (facts.snapshot_written) steps.emplace_back("snapshot_write");
  return steps;
}

}  // namespace vantora
