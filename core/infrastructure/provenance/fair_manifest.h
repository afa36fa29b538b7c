// The provenance record of one ingestion and its JSON document.
//
// The document, written by `fair_manifest_document`, is UTF-8 JSON printed with two
// spaces per nesting level, one member per line, ": " after each key, `[]` for an
// empty list and no line feed after the final brace. Keys, in order:
//   "$schema"
//   "engine": {"name", "version", "toolchain_version"}
//   "execution_metadata": {"run_uuid", "timestamp_utc", "reproducibility_tier"}
//   "sources": [{"source_name", "scope", "uri", "sha256_raw_payload", "retrieved_at"}]
//   "pipeline_steps": [step names, in the order the steps ran]
// Date-times are RFC 3339 in UTC (see utc_time.h).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/provenance/utc_time.h"
#include "core/infrastructure/provenance/uuid.h"

namespace vantora {

inline constexpr std::string_view kFairSchemaUrl = "https://schemas.vantora.dev/schemas/v1/fair-manifest.json";
inline constexpr std::string_view kEngineName = "vantora-core";
inline constexpr std::string_view kEngineVersion = "0.1.0";
inline constexpr std::string_view kReproducibilityTier = "StrictDeterministic";
inline constexpr std::string_view kProvenanceSourceName = "RawHealthDataPayload";
inline constexpr std::string_view kProvenanceScope = "IngestionPayload";

// Messages of the export; the Python surface raises them as they are, without a kind
// prefix (raise `detail()`, not `display()`).
inline constexpr std::string_view kNoManifestMessage = "Nenhum manifesto FAIR disponível neste lote";
inline constexpr std::string_view kManifestJsonErrorPrefix = "Erro ao gerar JSON FAIR: ";
inline constexpr std::string_view kManifestWriteErrorPrefix = "Erro ao gravar arquivo FAIR: ";

// Identification of the compiler that built the engine.
std::string_view toolchain_version();

struct SourceProvenance {
  std::string source_name;
  std::string scope;
  std::string uri;                 // the source's primary location, whatever served the data
  std::string sha256_raw_payload;  // the digest of the payload bytes received
  UtcTime retrieved_at;
};

struct FairManifest {
  std::string schema_url;
  std::string engine_name;
  std::string engine_version;
  std::string toolchain_version;
  Uuid run_uuid;
  UtcTime timestamp_utc;
  std::string reproducibility_tier;
  std::vector<SourceProvenance> sources;
  std::vector<std::string> pipeline_steps;  // filled by the pipeline; assembly leaves it empty
};

// Where assembly takes its time and its run id. Tests inject fixed ones.
struct ManifestClock {
  std::function<UtcTime()> now = utc_now;
  std::function<Result<Uuid>()> draw_run_id = Uuid::random_v4;
};

// Assembles the manifest of one ingestion: the retrieval time is read first, then the
// run id is drawn and the timestamp read, so `retrieved_at` is never later than
// `timestamp_utc` (a clock stepping back is clamped to keep that order). Fails only
// when the random source fails.
Result<FairManifest> assemble_fair_manifest(std::string primary_uri, std::string payload_digest,
                                            const ManifestClock& clock = {});

// The document text. A failure (text that is not valid UTF-8) carries the detail
// "Erro ao gerar JSON FAIR: {cause}".
Result<std::string> fair_manifest_document(const FairManifest& manifest);

// Writes `document` to `path` in one operation: created if missing (default
// permissions), truncated if present, no temporary file. A failure carries the detail
// "Erro ao gravar arquivo FAIR: {os_error}" and may leave a partial file.
Status write_fair_manifest_file(std::string_view document, const std::filesystem::path& path);

// Serialises, then writes: the whole export with its two messages.
Status export_fair_manifest(const FairManifest& manifest, const std::filesystem::path& path);

}  // namespace vantora
