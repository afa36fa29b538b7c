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
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/pipeline/archive_ingestion.h"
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
  // For a DATASUS archive source: the places, years, months and group asked, checked before
  // any I/O. Absent: the request is read from `params` (one jurisdiction, one year, one
  // month or all twelve).
  std::optional<archive::ArchiveRequest> archive;
  // Several files with some absent or failed: an error instead of the rows that were got.
  bool strict = false;
  // Told as each file is settled (a source that reads one file: once, when it is read).
  ProgressSink progress;
};

struct IngestionPayload {
  Batches batches;
  FairManifest manifest;
  // For a DATASUS archive source, what became of each file asked for, and a summary of
  // those not read (empty when all were).
  std::vector<FileReport> files;
  std::string incomplete_summary;
};

// A request over the given places, years and months (each possibly several; months empty
// means all twelve of a monthly source). The fetch parameters take the first of each, as a
// source that reads one file sees them; a source without a DATASUS archive refuses more
// than one value of any of them when the request runs.
IngestionRequest ingestion_request_for(std::string source_id, std::vector<std::string> jurisdictions,
                                       std::vector<int> years, std::vector<int> months);

// The request of an archive source as the archive reads it: the one given, or the one
// its fetch parameters make.
archive::ArchiveRequest archive_request_of(const IngestionRequest& request);

// Sources that read one file take one value of each argument: a validation error otherwise.
Status one_value_each(const IngestionRequest& request);

asio::awaitable<Result<IngestionPayload>> ingest(std::shared_ptr<const EngineCore> core,
                                                 IngestionRequest request);

}  // namespace vantora
