/*
 * Runs one ingestion. The source is looked up. An archive source is handed to
 * acquire_archive_files; any other source runs its own fetch, then the mirrors, then the snapshot
 * or degraded-source fallback. Every path then goes through the batch steps, snapshot writing and
 * the FAIR manifest. For each call the transport is wrapped in a PayloadRecordingTransport, so
 * every payload received lands in one PayloadLog. That log later decides whether a mirror served,
 * the bytes reported as progress, and the computed digest. A CacheUseLog fed by the download
 * cache's observer records reuse and offline serving for the manifest's steps.
 */
#include "core/pipeline/ingestion.h"

#include <algorithm>
#include <string>

#include "core/pipeline/batch_steps.h"
#include "core/pipeline/cache_notices.h"
#include "core/pipeline/degraded_source.h"
#include "core/pipeline/notices.h"
#include "core/pipeline/payload_record.h"
#include "core/pipeline/snapshot_stage.h"
#include "core/sources/archive/datasus_archives.h"
#include "core/sources/archive/fetch_params_request.h"
#include "core/sources/archive/validation.h"
#include "core/sources/location.h"
#include "core/infrastructure/storage/state_store.h"

namespace vantora {

namespace {

// The mirrors, in order, after the primary attempt failed. Completes with the batches
// of the first mirror that serves this source's file, or with nothing when none does.
asio::awaitable<Result<std::optional<Batches>>> try_mirrors(const EnginePorts& ports,
                                                            const IngestionRequest& request,
                                                            const DataSource& source,
                                                            const std::vector<std::string>& mirrors) {
  // The notice counts from 1: with three mirrors, the second is announced as #2/3.
  const std::size_t count = mirrors.size();
  for (std::size_t i = 0; i < count; ++i) {
    print_notice("ℹ [Vantora] Tentando espelho de contingência #" + std::to_string(i + 1) + "/" +
                 std::to_string(count) + " para '" + request.source_id + "': " + mirrors[i]);
    Result<Bytes> downloaded = co_await ports.transport->fetch(mirrors[i]);
    // A mirror that fails to download is skipped without keeping its error; only the primary
    // failure is reported later.
    if (!downloaded.ok()) continue;
    print_notice("✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...");
    // The mirror's bytes are normalised with the file stem of the mirror's own location and the
    // requested columns.
    Result<Batches> normalised = source.normalise_records(*downloaded, ports, file_stem_of(mirrors[i]),
                                                          request.params.columns);
    if (normalised.ok()) co_return std::optional<Batches>(std::move(normalised).value());
    // Another dataset's file: this mirror does not have ours, the next one may.
    if (normalised.error().kind() == ErrorKind::kSchemaIncompatibility) continue;
    co_return std::move(normalised).error();
  }
  // An empty optional, not an error: the caller then chooses between the snapshot and the
  // degraded-source error.
  co_return std::optional<Batches>();
}

// Whether a payload came from another host than the primary location's: a mirror served it.
bool served_by_a_mirror(std::string_view primary_location, const std::vector<ReceivedPayload>& payloads) {
  const auto host_of = [](std::string_view location) {
    const std::size_t scheme = location.find("://");
    if (scheme == std::string_view::npos) return std::string_view();
    location.remove_prefix(scheme + 3);
    return location.substr(0, location.find('/'));
  };
  const std::string_view primary_host = host_of(primary_location);
  // One payload from a different host is enough. Two locations that both lack a scheme compare
  // equal, as empty hosts.
  return std::any_of(payloads.begin(), payloads.end(),
                     [&](const ReceivedPayload& payload) { return host_of(payload.location) != primary_host; });
}

}  // namespace

archive::ArchiveRequest archive_request_of(const IngestionRequest& request) {
  // An explicit archive request wins over one built from the fetch parameters.
  if (request.archive) return *request.archive;
  return archive::archive_request_for(request.source_id, request.params);
}

Status one_value_each(const IngestionRequest& request) {
  // Without an archive part, the request came from params alone, which hold at most one value of
  // each argument.
  if (!request.archive) return ok_status();
  const archive::ArchiveRequest& asked = *request.archive;
  const auto refuse = [&](std::string_view argument) {
    return CoreError::validation("Argumento '" + std::string(argument) + "' inválido: a fonte '" +
                                 request.source_id + "' lê um único arquivo por requisição; informe um só valor");
  };
  if (asked.jurisdictions.size() > 1) return refuse("jurisdiction");
  // year must have exactly one value, so an empty year list is refused too. Zero jurisdictions or
  // months pass.
  if (asked.years.size() != 1) return refuse("year");
  if (asked.months.size() > 1) return refuse("month");
  return ok_status();
}

IngestionRequest ingestion_request_for(std::string source_id, std::vector<std::string> jurisdictions,
                                       std::vector<int> years, std::vector<int> months) {
  IngestionRequest request;
  // Copied, not moved, because source_id is moved into the archive request below.
  request.source_id = source_id;
  // The fetch parameters always get country scope BRA and only the first of each list. The full
  // lists survive only in request.archive.
  request.params.scope = SourceScope::country("BRA");
  if (!jurisdictions.empty()) request.params.jurisdiction = jurisdictions.front();
  // The cast narrows without a range check here.
  if (!years.empty()) request.params.year = static_cast<std::uint16_t>(years.front());
  if (!months.empty()) request.params.month = static_cast<std::uint8_t>(months.front());
  archive::ArchiveRequest asked;
  asked.source_id = std::move(source_id);
  asked.jurisdictions = std::move(jurisdictions);
  asked.years = std::move(years);
  asked.months = std::move(months);
  request.archive = std::move(asked);
  return request;
}

asio::awaitable<Result<IngestionPayload>> ingest(std::shared_ptr<const EngineCore> core,
                                                 IngestionRequest request) {
  // Any lookup failure is reported as not found, whatever error the registry gave.
  Result<std::shared_ptr<const DataSource>> looked_up = core->registry.lookup(request.source_id);
  if (!looked_up.ok()) {
    co_return CoreError::not_found("Fonte '" + request.source_id + "' não registrada");
  }
  const std::shared_ptr<const DataSource> source = std::move(looked_up).value();
  // Refused here, not in its fetch, so the refusal is not taken for an unreachable service
  // and reported as a degraded source.
  if (!is_available(*source)) co_return CoreError::validation(source_unavailable_message(request.source_id));

  // One store per ingestion, for both the fallback and the writing.
  std::optional<HiveParquetStore> snapshots;
  // Built only when snapshots_on holds. From then on, a present store enables both the snapshot
  // fallback and the snapshot writing below.
  if (snapshots_on(request)) snapshots.emplace(*request.snapshot_dir);

  // The payloads this ingestion receives, whichever location serves them.
  auto payload_log = std::make_shared<PayloadLog>();
  auto cache_uses = std::make_shared<CacheUseLog>();
  std::shared_ptr<Transport> transport = core->ports.transport;
  // With a download cache, its observed view reports cache uses into cache_uses. Without one, the
  // plain transport is used and cache_uses stays empty.
  if (core->download_cache) transport = core->download_cache->observed_by(cache_notices(request.source_id, cache_uses));
  // A copy of the core whose transport records payloads. The shared core is not modified, so each
  // ingestion keeps its own log.
  auto recording = std::make_shared<EngineCore>(*core);
  recording->ports.transport = std::make_shared<PayloadRecordingTransport>(std::move(transport), payload_log);
  const EnginePorts& ports = recording->ports;

  Batches batches;
  bool from_mirror = false;
  bool from_snapshot = false;
  std::string primary_location;
  std::vector<FileReport> files;
  if (archive::find_archive(request.source_id) != nullptr) {
    // Every argument is checked before the first connection.
    VANTORA_CO_ASSIGN_OR_RETURN(archive::CheckedRequest checked,
                                archive::validate_request(archive_request_of(request), current_utc_year()));
    // A named variable, not a temporary of the co_await expression: GCC 12 destroys such
    // temporaries twice when they own memory.
    ArchiveFetchOptions options{.strict = request.strict,
                                .connections = core->connections_per_host,
                                .columns = request.params.columns,
                                .progress = request.progress};
    // acquire_archive_files receives the recording core, so every archive payload also reaches
    // payload_log.
    VANTORA_CO_ASSIGN_OR_RETURN(ArchiveAcquisition acquired,
                                co_await acquire_archive_files(*recording, source, std::move(checked),
                                                               std::move(options)));
    primary_location = std::move(acquired.primary_location);
    files = std::move(acquired.files);
    // Decided from the hosts of the recorded payloads.
    from_mirror = served_by_a_mirror(primary_location, payload_log->payloads());
    // A failed acquisition returns its error unless a snapshot store exists. In that case the
    // latest snapshot is served against the primary failure.
    if (acquired.failure) {
      if (!snapshots) co_return std::move(*acquired.failure);
      VANTORA_CO_ASSIGN_OR_RETURN(batches, serve_latest_snapshot(*snapshots, request, *acquired.primary_failure));
      from_snapshot = true;
    } else {
      batches = std::move(acquired.batches);
    }
  } else {
    // Single-file sources refuse several values of any argument before any connection is made.
    VANTORA_CO_RETURN_IF_ERROR(one_value_each(request));
    VANTORA_CO_ASSIGN_OR_RETURN(primary_location, source->primary_url(request.params));
    const std::vector<std::string> mirrors = source->mirror_urls(request.params);
    // Fetched through the recording ports, so the primary's payloads reach payload_log.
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
                      degraded_source_detail(request.source_id, primary_location, mirrors, primary_failure))
            .with_cause(degraded_source_cause(primary_failure));
      }
    }
  }

  // A digest stored for the source takes precedence; only without one is it computed from the
  // payloads received in this call.
  std::optional<std::string> digest = core->state_store->get_state(request.source_id);
  const std::vector<ReceivedPayload> payloads = payload_log->payloads();
  // When there are no file reports, as for a single-file source, one final report is sent. It
  // counts one file and sums the bytes of every recorded payload, mirrors included.
  if (request.progress && files.empty()) {
    FilesProgress one{.files_done = 1, .files_total = 1};
    for (const ReceivedPayload& payload : payloads) one.bytes_done += payload.size;
    request.progress(one);
  }
  if (!digest) {
    VANTORA_CO_ASSIGN_OR_RETURN(std::string computed, payload_digest(payloads));
    digest = std::move(computed);
  }

  for (std::shared_ptr<arrow::RecordBatch>& batch : batches) {
    // Each batch is replaced in place by the output of run_batch_steps; the first error ends the
    // ingestion.
    VANTORA_CO_ASSIGN_OR_RETURN(batch, run_batch_steps(request, std::move(batch)));
  }
  if (snapshots) {
    // Snapshots are written after the steps, so they hold transformed rows. Rows just served from
    // a snapshot are written again as well.
    VANTORA_CO_RETURN_IF_ERROR(write_snapshots(*snapshots, request, batches));
  }

  VANTORA_CO_ASSIGN_OR_RETURN(FairManifest manifest, assemble_fair_manifest(std::move(primary_location), *digest));
  // snapshot_written is true whenever a store exists, whether or not the rows came from it.
  manifest.pipeline_steps = pipeline_steps(request, payloads,
                                           StepFacts{.from_mirror = from_mirror,
                                                     .from_snapshot = from_snapshot,
                                                     .cache_reused = cache_uses->reused(),
                                                     .served_offline = cache_uses->served_offline(),
                                                     .snapshot_written = snapshots.has_value()});
  // Summarises the files not read; it stays empty when all were read or when there are no file
  // reports.
  std::string summary = incomplete_files_summary(request.source_id, files);
  co_return IngestionPayload{std::move(batches), std::move(manifest), std::move(files), std::move(summary)};
}

}  // namespace vantora
