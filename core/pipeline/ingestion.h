// The ingestion pipeline: one source fetched with its fallbacks, the batch steps, and
// the provenance record.
//
// Fallback order. The source's own fetch from its primary location runs once. When it
// fails, each mirror is downloaded in turn and its bytes go through the source's own
// normalise_download, so a mirror yields the same canonical batch as the primary would;
// the primary is not asked again, since a server that has just failed (often only after
// the transport's full timeout and retries) would most likely cost that time twice.
// A mirror that cannot be downloaded, or that serves another dataset's file (schema
// incompatibility), passes the turn to the next one; a mirror's file that cannot be
// decompressed or decoded ends the ingestion with that error. When no mirror serves
// the file, the snapshot fallback (snapshot_stage.h) or the degraded-source error ends
// the acquisition.
//
// Not published. The degraded-source error, with or without the snapshot fallback,
// carries the cause of the primary failure: the primary server is the authority on
// what DATASUS publishes, so its "not published" answer stands whatever the mirrors
// did (unreachable, or serving another file), and a mirror's "not published" does not
// turn an unreachable primary into a file that does not exist.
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

// The provenance of one ingestion: its primary location and the payload digest (the
// state store's text for the source, else the SHA-256 of the location).
Result<FairManifest> ingestion_manifest(const EngineCore& core, const std::string& source_id,
                                        std::string primary_url);

asio::awaitable<Result<IngestionPayload>> ingest(std::shared_ptr<const EngineCore> core,
                                                 IngestionRequest request);

}  // namespace vantora
