#include "core/pipeline/ingestion.h"

#include <string>

#include "core/pipeline/batch_steps.h"
#include "core/pipeline/notices.h"
#include "core/pipeline/snapshot_stage.h"
#include "core/sources/location.h"
#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/storage/state_store.h"

namespace vantora {

namespace {

// Names every remote location tried, in order, and the primary failure with its kind's
// prefix once: the transport's final error already opens its detail with the display
// text of its last attempt, which carries the same prefix.
std::string degraded_source_detail(std::string_view source_id, std::string_view primary_location,
                                   const std::vector<std::string>& mirrors,
                                   const CoreError& primary_failure) {
  const std::string_view prefix = error_prefix(primary_failure.kind());
  std::string failure = primary_failure.detail().starts_with(prefix) ? primary_failure.detail()
                                                                     : primary_failure.display();
  // A server's reply keeps its line break; the next line follows at once.
  while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r')) failure.pop_back();
  std::string tried(primary_location);
  for (const std::string& mirror : mirrors) tried.append("; ").append(mirror);
  return "A fonte oficial '" + std::string(source_id) +
         "' está temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: " + failure +
         "\nCaminhos tentados: " + tried +
         "\nSugestão: O serviço governamental pode estar instável. Tente novamente em alguns "
         "instantes.";
}

// The mirrors, in order, after the primary attempt failed. Completes with the batches
// of the first mirror that serves this source's file, or with nothing when none does.
asio::awaitable<Result<std::optional<Batches>>> try_mirrors(const EngineCore& core,
                                                            const IngestionRequest& request,
                                                            const DataSource& source,
                                                            const std::vector<std::string>& mirrors) {
  const std::size_t count = mirrors.size();
  for (std::size_t i = 0; i < count; ++i) {
    print_notice("ℹ [Vantora] Tentando espelho de contingência #" + std::to_string(i + 1) + "/" +
                 std::to_string(count) + " para '" + request.source_id + "': " + mirrors[i]);
    Result<Bytes> downloaded = co_await core.ports.transport->fetch(mirrors[i]);
    if (!downloaded.ok()) continue;
    print_notice("✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...");
    Result<Batches> normalised = source.normalise_download(*downloaded, core.ports, file_stem_of(mirrors[i]));
    if (normalised.ok()) co_return std::optional<Batches>(std::move(normalised).value());
    // Another dataset's file: this mirror does not have ours, the next one may.
    if (normalised.error().kind() == ErrorKind::kSchemaIncompatibility) continue;
    co_return std::move(normalised).error();
  }
  co_return std::optional<Batches>();
}

}  // namespace

Result<FairManifest> ingestion_manifest(const EngineCore& core, const std::string& source_id,
                                        std::string primary_url) {
  std::optional<std::string> digest = core.state_store->get_state(source_id);
  if (!digest) {
    VANTORA_ASSIGN_OR_RETURN(std::string computed, sha256_hex(std::string_view(primary_url)));
    digest = std::move(computed);
  }
  return assemble_fair_manifest(std::move(primary_url), *digest);
}

asio::awaitable<Result<IngestionPayload>> ingest(std::shared_ptr<const EngineCore> core,
                                                 IngestionRequest request) {
  Result<std::shared_ptr<const DataSource>> looked_up = core->registry.lookup(request.source_id);
  if (!looked_up.ok()) {
    co_return CoreError::not_found("Fonte '" + request.source_id + "' não registrada");
  }
  const std::shared_ptr<const DataSource> source = std::move(looked_up).value();

  Result<std::string> primary_url = source->primary_url(request.params);
  if (!primary_url.ok()) co_return std::move(primary_url).error();
  const std::vector<std::string> mirrors = source->mirror_urls(request.params);

  // One store per ingestion, for both the fallback and the writing.
  std::optional<HiveParquetStore> snapshots;
  if (snapshots_on(request)) snapshots.emplace(*request.snapshot_dir);

  Batches batches;
  Result<Batches> primary = co_await source->fetch(request.params, core->ports);
  // A request the file cannot serve (a where= on a field it lacks) is the caller's to
  // fix: no mirror or snapshot would serve it either.
  if (!primary.ok() && primary.error().kind() == ErrorKind::kValidation && !request.params.where.empty()) {
    co_return std::move(primary).error();
  }
  if (primary.ok()) {
    batches = std::move(primary).value();
  } else {
    const CoreError primary_failure = std::move(primary).error();
    Result<std::optional<Batches>> mirrored = co_await try_mirrors(*core, request, *source, mirrors);
    if (!mirrored.ok()) co_return std::move(mirrored).error();
    if (mirrored->has_value()) {
      batches = std::move(**mirrored);
    } else if (snapshots) {
      VANTORA_CO_ASSIGN_OR_RETURN(batches, serve_latest_snapshot(*snapshots, request, primary_failure));
    } else {
      co_return CoreError::degraded_source(
                    degraded_source_detail(request.source_id, *primary_url, mirrors, primary_failure))
          .with_cause(primary_failure.cause());
    }
  }


  for (std::shared_ptr<arrow::RecordBatch>& batch : batches) {
    VANTORA_CO_ASSIGN_OR_RETURN(batch, run_batch_steps(request, std::move(batch)));
  }
  if (snapshots) {
    VANTORA_CO_RETURN_IF_ERROR(write_snapshots(*snapshots, request, batches));
  }

  VANTORA_CO_ASSIGN_OR_RETURN(FairManifest manifest,
                              ingestion_manifest(*core, request.source_id, std::move(primary_url).value()));
  co_return IngestionPayload{std::move(batches), std::move(manifest)};
}

}  // namespace vantora
