// The snapshot stages of an ingestion: the latest stored snapshot served when every
// download has failed, and every result recorded as a new snapshot. Both run only when
// the request names a snapshot directory and turns snapshots on; one store, rooted at
// that directory, serves the whole ingestion.
//
// Snapshots are keyed by the source id, the jurisdiction as the caller wrote it ("BR"
// when absent; the store upper-cases it) and the year.
#pragma once

#include <string>

#include "core/domain/error.h"
#include "core/infrastructure/storage/hive_parquet_store.h"
#include "core/sources/source.h"

namespace vantora {

struct IngestionRequest;

// True when the request names a snapshot directory and sets use_snapshots.
bool snapshots_on(const IngestionRequest& request);

// The jurisdiction snapshots are filed under.
std::string snapshot_jurisdiction(const FetchParams& params);

// The fallback after the primary attempt and every mirror failed (`primary_failure` is
// the primary attempt's error): creates the snapshot directory (a port I/O error when
// it cannot be), then serves the latest snapshot created up to now, whatever its age,
// after the notice "⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache
// para '{source_id}'.". With none stored, a degraded-source error:
//   "A fonte oficial '{source_id}' está temporariamente inacessível e não há snapshot no
//    cache local.\nDetalhes técnicos: {primary failure}\nSugestão: Verifique sua conexão
//    à internet ou aguarde o restabelecimento do serviço do DATASUS/órgão emissor."
// with the cause of the primary failure (ingestion.h says why). The store's own errors
// end the ingestion unchanged.
Result<Batches> serve_latest_snapshot(const HiveParquetStore& store, const IngestionRequest& request,
                                      const CoreError& primary_failure);

// One snapshot and one catalogue record per batch, in order. The first failure ends the
// stage with the store's error; snapshots already written stay.
Status write_snapshots(HiveParquetStore& store, const IngestionRequest& request, const Batches& batches);

}  // namespace vantora
