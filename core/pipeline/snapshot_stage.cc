/*
 * Implements the snapshot stages of an ingestion. snapshots_on gates both stages, and
 * snapshot_jurisdiction supplies the key. serve_latest_snapshot reads the newest stored batch
 * after the downloads have failed. write_snapshots stores each result batch in order through the
 * same store.
 */
#include "core/pipeline/snapshot_stage.h"

#include <filesystem>
#include <system_error>

#include "core/pipeline/degraded_source.h"
#include "core/pipeline/failure_text.h"
#include "core/pipeline/ingestion.h"
#include "core/pipeline/notices.h"
#include "core/infrastructure/provenance/utc_time.h"

namespace vantora {
namespace {

// Builds the user-facing Portuguese message, with the primary failure's text included once.
std::string no_snapshot_detail(std::string_view source_id, const CoreError& primary_failure) {
  return "A fonte oficial '" + std::string(source_id) +
         "' está temporariamente inacessível e não há snapshot no cache local.\nDetalhes técnicos: " +
         failure_text_once(primary_failure) +
         "\nSugestão: Verifique sua conexão à internet ou aguarde o restabelecimento do serviço do "
         "DATASUS/órgão emissor.";
}

}  // namespace

bool snapshots_on(const IngestionRequest& request) {
  return request.snapshot_dir.has_value() && request.use_snapshots;
}

// The jurisdiction as written, or "BR" when absent; the store does the upper-casing.
std::string snapshot_jurisdiction(const FetchParams& params) { return params.jurisdiction.value_or("BR"); }

Result<Batches> serve_latest_snapshot(const HiveParquetStore& store, const IngestionRequest& request,
                                      const CoreError& primary_failure) {
  std::error_code error;
  // The error_code overload turns a failure into a port I/O error instead of an exception; an
  // existing directory is no error.
  std::filesystem::create_directories(store.root(), error);
  if (error) return CoreError::port_io(error);

  // Passing the current UTC time bounds the search to snapshots created up to now, whatever their
  // age.
  VANTORA_ASSIGN_OR_RETURN(
      std::optional<std::shared_ptr<arrow::RecordBatch>> latest,
      store.read_latest_snapshot(request.source_id, snapshot_jurisdiction(request.params), request.params.year,
                                 utc_now()));
  // With nothing stored, the degraded-source error carries the primary failure's cause.
  if (!latest) {
    return CoreError::degraded_source(no_snapshot_detail(request.source_id, primary_failure))
        .with_cause(degraded_source_cause(primary_failure));
  }
  print_notice("⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache para '" + request.source_id + "'.");
  return Batches{std::move(*latest)};
}

Status write_snapshots(HiveParquetStore& store, const IngestionRequest& request, const Batches& batches) {
  const std::string jurisdiction = snapshot_jurisdiction(request.params);
  for (const std::shared_ptr<arrow::RecordBatch>& batch : batches) {
    // The first failing write returns at once; snapshots written before it are left in place.
    VANTORA_RETURN_IF_ERROR(store.write_snapshot(request.source_id, jurisdiction, request.params.year, *batch));
  }
  return ok_status();
}

}  // namespace vantora
