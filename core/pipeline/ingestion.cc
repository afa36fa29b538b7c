#include "core/pipeline/ingestion.h"

#include <string>

#include "core/pipeline/batch_steps.h"
#include "core/pipeline/failure_text.h"
#include "core/pipeline/notices.h"
#include "core/pipeline/payload_record.h"
#include "core/pipeline/snapshot_stage.h"
#include "core/sources/location.h"
#include "core/infrastructure/storage/state_store.h"

namespace vantora {

namespace {

// Names every remote location tried, in order, and the primary failure with its kind's
// prefix once: the transport's final error already opens its detail with the display
// text of its last attempt, which carries the same prefix.
std::string degraded_source_detail(std::string_view source_id, std::string_view primary_location,
                                   const std::vector<std::string>& mirrors,
                                   const CoreError& primary_failure) {
  const std::string failure = failure_text_once(primary_failure);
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
asio::awaitable<Result<std::optional<Batches>>> try_mirrors(const EnginePorts& ports,
                                                            const IngestionRequest& request,
                                                            const DataSource& source,
                                                            const std::vector<std::string>& mirrors) {
  const std::size_t count = mirrors.size();
  for (std::size_t i = 0; i < count; ++i) {
    print_notice("ℹ [Vantora] Tentando espelho de contingência #" + std::to_string(i + 1) + "/" +
                 std::to_string(count) + " para '" + request.source_id + "': " + mirrors[i]);
    Result<Bytes> downloaded = co_await ports.transport->fetch(mirrors[i]);
    if (!downloaded.ok()) continue;
    print_notice("✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...");
    Result<Batches> normalised = source.normalise_records(*downloaded, ports, file_stem_of(mirrors[i]),
                                                          request.params.columns);
    if (normalised.ok()) co_return std::optional<Batches>(std::move(normalised).value());
    // Another dataset's file: this mirror does not have ours, the next one may.
    if (normalised.error().kind() == ErrorKind::kSchemaIncompatibility) continue;
    co_return std::move(normalised).error();
  }
  co_return std::optional<Batches>();
}

// The step names of payload_record.h that ran, in their order.
std::vector<std::string> steps_that_ran(const IngestionRequest& request, const std::vector<ReceivedPayload>& payloads,
                                        bool from_mirror, bool from_snapshot, bool snapshot_written) {
  std::vector<std::string> steps;
  if (from_snapshot) {
    steps.emplace_back("snapshot_fallback");
  } else {
    steps.emplace_back(from_mirror ? "download_mirror" : "download");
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
  if (snapshot_written) steps.emplace_back("snapshot_write");
  return steps;
}

}  // namespace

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

  // The payloads this ingestion receives, whichever location serves them.
  auto payload_log = std::make_shared<PayloadLog>();
  EnginePorts ports = core->ports;
  ports.transport = std::make_shared<PayloadRecordingTransport>(core->ports.transport, payload_log);

  Batches batches;
  bool from_mirror = false;
  bool from_snapshot = false;
  Result<Batches> primary = co_await source->fetch(request.params, ports);
  if (primary.ok()) {
    batches = std::move(primary).value();
  } else {
    const CoreError primary_failure = std::move(primary).error();
    // A request the source refuses (a column its file lacks, for one) is refused by every
    // mirror alike: it is the caller's to correct, not a server's failure.
    if (primary_failure.kind() == ErrorKind::kValidation) co_return primary_failure;
    Result<std::optional<Batches>> mirrored = co_await try_mirrors(ports, request, *source, mirrors);
    if (!mirrored.ok()) co_return std::move(mirrored).error();
    if (mirrored->has_value()) {
      batches = std::move(**mirrored);
      from_mirror = true;
    } else if (snapshots) {
      VANTORA_CO_ASSIGN_OR_RETURN(batches, serve_latest_snapshot(*snapshots, request, primary_failure));
      from_snapshot = true;
    } else {
      co_return CoreError::degraded_source(
                    degraded_source_detail(request.source_id, *primary_url, mirrors, primary_failure))
          .with_cause(primary_failure.cause());
    }
  }

  std::optional<std::string> digest = core->state_store->get_state(request.source_id);
  const std::vector<ReceivedPayload> payloads = payload_log->payloads();
  if (!digest) {
    VANTORA_CO_ASSIGN_OR_RETURN(std::string computed, payload_digest(payloads));
    digest = std::move(computed);
  }

  for (std::shared_ptr<arrow::RecordBatch>& batch : batches) {
    VANTORA_CO_ASSIGN_OR_RETURN(batch, run_batch_steps(request, std::move(batch)));
  }
  if (snapshots) {
    VANTORA_CO_RETURN_IF_ERROR(write_snapshots(*snapshots, request, batches));
  }

  VANTORA_CO_ASSIGN_OR_RETURN(FairManifest manifest,
                              assemble_fair_manifest(std::move(primary_url).value(), *digest));
  manifest.pipeline_steps =
      steps_that_ran(request, payloads, from_mirror, from_snapshot, snapshots.has_value());
  co_return IngestionPayload{std::move(batches), std::move(manifest)};
}

}  // namespace vantora
