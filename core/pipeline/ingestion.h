// The ingestion pipeline: one source fetched with its fallbacks, the batch steps, and
// the provenance record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/pipeline/engine_core.h"
#include "core/infrastructure/provenance/fair_manifest.h"
#include "core/sources/source.h"

namespace vantora {

struct IngestionRequest {
  std::string source_id;
  FetchParams params;
  // (latitude column, longitude column) read by the H3 column step.
  std::optional<std::pair<std::string, std::string>> coordinate_columns;
  std::optional<std::uint8_t> assign_h3;
  bool harmonize_ibge = true;  // recorded; no step reads it
  bool enrich_csap = false;
  std::optional<std::string> snapshot_dir;
  bool use_snapshots = false;
};

struct IngestionPayload {
  Batches batches;
  FairManifest manifest;
};

asio::awaitable<Result<IngestionPayload>> ingest(std::shared_ptr<const EngineCore> core,
                                                 IngestionRequest request);

}  // namespace vantora
