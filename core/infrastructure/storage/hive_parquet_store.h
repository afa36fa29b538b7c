// On-disk snapshots of ingested batches, partitioned Hive-style, with one JSON
// catalogue per dataset.
//
// Layout under the root R:
//   R/{dataset_id}/uf={UF}/year={year}/snapshot={snapshot_id}/data.parquet
//   R/{dataset_id}/_metadata/snapshots.json
// {UF} is the jurisdiction upper-cased. Paths inside the catalogue are relative to R,
// so the whole tree can be moved.
//
// snapshots.json is {"snapshots": [record, ...]}, oldest record first, each record
// with the keys of SnapshotRecord in field order; printed with two-space indentation,
// one key per line, no final line feed. On reading, unknown keys are ignored and every
// listed key is required exactly once.
//
// data.parquet is one uncompressed Parquet file holding the batch, with its Arrow
// schema stored under "ARROW:schema" so every type (unsigned integers, dates,
// timestamps with time zone, booleans, nullability) reads back unchanged.
//
// Errors: cache storage "Falha de concorrência no HiveParquetStore" (the catalogue's
// lock broke in an earlier write); port I/O with the system's text (directories and
// files; a catalogue that is not UTF-8); tabular decoding "Erro ao desserializar
// catálogo: {cause}", the Parquet library's description, or "Arquivo Parquet vazio ou
// corrompido"; not found "Snapshot {snapshot_id} não encontrado"; validation for a
// dataset id or jurisdiction that would lead a path out of R, for a recorded file path
// that is absolute or climbs with ".." ("Caminho de snapshot inválido no catálogo:
// '{file_path}'"), and for any path that a symbolic link would lead out of R
// ("Caminho de snapshot fora do diretório raiz: '{path}'").
//
// Writers of the same catalogue take turns: threads of one process through a lock per
// catalogue file, processes through an flock(2) on snapshots.json.lock beside it, held
// from loading the catalogue until the new one has been renamed into place. Readers
// take no file lock: the rename replaces the catalogue whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/provenance/utc_time.h"
#include "core/infrastructure/provenance/uuid.h"

namespace arrow {
class RecordBatch;
}

namespace vantora {

namespace storage_internal {
struct StorageTestAccess;
}

struct SnapshotRecord {
  Uuid snapshot_id;
  std::string dataset_id;
  std::string uf;
  std::int32_t year = 0;
  UtcTime created_at;
  std::uint64_t num_rows = 0;
  std::string file_path;       // relative to the root, platform separators
  std::string sha256_parquet;  // of the data file's bytes, lower-case hex

  bool operator==(const SnapshotRecord&) const = default;
};

struct SnapshotCatalog {
  std::vector<SnapshotRecord> snapshots;  // in the order they were appended

  bool operator==(const SnapshotCatalog&) const = default;
};

// The catalogue as the text of snapshots.json.
std::string serialize_catalog(const SnapshotCatalog& catalog);
// The catalogue from the text of snapshots.json. Content that is not UTF-8 is a port
// I/O error; malformed or incomplete JSON "Erro ao desserializar catálogo: {cause}".
Result<SnapshotCatalog> parse_catalog(std::string_view text);

class HiveParquetStore {
 public:
  explicit HiveParquetStore(std::filesystem::path root);

  const std::filesystem::path& root() const noexcept { return root_; }

  // The catalogue of `dataset_id`; empty when its file cannot be found.
  Result<SnapshotCatalog> load_catalog(std::string_view dataset_id) const;

  // Loads the catalogue, appends `record` and saves it, under the catalogue's lock.
  Status append_record(std::string_view dataset_id, const SnapshotRecord& record);

  // Writes `batch` as a new snapshot and records it in the catalogue; returns the
  // record. Data already written stays on disk when a later step fails.
  Result<SnapshotRecord> write_snapshot(std::string_view dataset_id, std::string_view jurisdiction, std::int32_t year,
                                        const arrow::RecordBatch& batch);

  // The whole latest snapshot of (dataset, jurisdiction, year) created no later than
  // `as_of`, as one batch; absent when there is none. Among snapshots created at the
  // same instant the one appended last wins. The recorded digest is not checked.
  Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> read_latest_snapshot(std::string_view dataset_id,
                                                                                  std::string_view jurisdiction,
                                                                                  std::int32_t year,
                                                                                  UtcTime as_of) const;

 private:
  friend struct storage_internal::StorageTestAccess;

  // The catalogue's path as written (the key of its in-process lock), and relative to the root.
  std::filesystem::path catalog_path(std::string_view dataset_id) const;
  static std::filesystem::path catalog_relative_path(std::string_view dataset_id);

  std::filesystem::path root_;
};

}  // namespace vantora
