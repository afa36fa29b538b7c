/*
 * Keeps each written batch as a Parquet file in its own snapshot directory and appends a record of
 * it to the dataset's catalogue. Each path is checked twice: the names given must pass
 * is_plain_component, and resolve_beneath then finds the real path under the root before anything
 * is read or created. Writers run inside the catalogue's in-process write lock, keyed by its
 * unresolved path, and within it take the file lock that append_to_catalog holds while it loads,
 * appends and saves. read_latest_snapshot picks a record from one load of the catalogue and reads
 * it by id from a second load.
 */
#include "core/infrastructure/storage/hive_parquet_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include <arrow/record_batch.h>

#include "core/domain/case_mapping.h"
#include "core/infrastructure/storage/catalog_file_lock_internal.h"
#include "core/infrastructure/storage/catalog_locks_internal.h"
#include "core/infrastructure/storage/file_io_internal.h"
#include "core/infrastructure/storage/snapshot_file_internal.h"
#include "core/infrastructure/storage/snapshot_paths_internal.h"
#include "core/infrastructure/storage/utf8_internal.h"

namespace vantora {

namespace {

namespace fs = std::filesystem;

using storage_internal::is_plain_component;
using storage_internal::read_whole_file;
using storage_internal::resolve_beneath;
using storage_internal::write_all;

constexpr std::string_view kLockBroken = "Falha de concorrência no HiveParquetStore";
constexpr std::string_view kMetadataDir = "_metadata";
constexpr std::string_view kCatalogFile = "snapshots.json";
constexpr std::string_view kDataFile = "data.parquet";

std::string not_found_message(const Uuid& id) { return "Snapshot " + id.to_string() + " não encontrado"; }

// The dataset id is written into the catalogue as text, so it must be UTF-8 to name
// the directory it stands for.
Status check_dataset_id(std::string_view dataset_id) {
  if (is_plain_component(dataset_id) && storage_internal::is_valid_utf8(dataset_id)) return ok_status();
  return CoreError::validation("Identificador de conjunto de dados inválido para snapshot: '" +
                               storage_internal::lossy_utf8(dataset_id) + "'");
}

// No UTF-8 check here: upper_uf converts the jurisdiction lossily before it becomes the uf in
// paths and records.
Status check_jurisdiction(std::string_view jurisdiction) {
  if (is_plain_component(jurisdiction)) return ok_status();
  return CoreError::validation("Jurisdição inválida para snapshot: '" + storage_internal::lossy_utf8(jurisdiction) +
                               "'");
}

// For example "sp" gives "SP", so "sp" and "SP" write to and read from the same uf=SP partition.
std::string upper_uf(std::string_view jurisdiction) {
  return to_upper_unicode(storage_internal::lossy_utf8(jurisdiction));
}

}  // namespace

HiveParquetStore::HiveParquetStore(std::filesystem::path root) : root_(std::move(root)) {}

// Not resolved through links: this text alone keys the in-process lock, so every call naming the
// same dataset on this store meets the same lock.
std::filesystem::path HiveParquetStore::catalog_path(std::string_view dataset_id) const {
  return root_ / catalog_relative_path(dataset_id);
}

std::filesystem::path HiveParquetStore::catalog_relative_path(std::string_view dataset_id) {
  return fs::path(dataset_id) / kMetadataDir / kCatalogFile;
}

namespace {

Result<SnapshotCatalog> load_catalog_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // A failed status lookup counts the same as a missing file: the result is an empty catalogue,
  // not an error.
  if (error || !fs::exists(status)) return SnapshotCatalog{};
  VANTORA_ASSIGN_OR_RETURN(const std::string text, read_whole_file(path));
  return parse_catalog(text);
}

// Replaces the catalogue's content through a file renamed over it, so no reader ever
// sees a half-written catalogue and a crash leaves the previous one intact.
Status save_catalog_file(const fs::path& path, const SnapshotCatalog& catalog) {
  const std::string text = serialize_catalog(catalog);
  // A random name per save, such as snapshots.json.<uuid>.tmp beside the catalogue, keeps two
  // temporary files from sharing a name.
  VANTORA_ASSIGN_OR_RETURN(const Uuid suffix, Uuid::random_v4());
  fs::path temporary = path;
  temporary += "." + suffix.to_string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CoreError::port_io_errno(errno);
  Status written = write_all(fd, text.data(), text.size());
  // A close failure is reported only when the write succeeded, so the first error is the one
  // returned.
  if (::close(fd) != 0 && written.ok()) written = CoreError::port_io_errno(errno);
  if (written.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) written = CoreError::port_io_errno(errno);
  // On any failure the temporary file is removed; after a successful rename it no longer exists
  // under its own name.
  if (!written.ok()) ::unlink(temporary.c_str());
  return written;
}

// Load, append and save under the lock shared with other processes; the caller holds
// the in-process lock of the same catalogue.
Status append_to_catalog(const fs::path& path, const SnapshotRecord& record) {
  std::error_code error;
  // The directory must exist before the lock is acquired, since the lock's file lives beside the
  // catalogue.
  fs::create_directories(path.parent_path(), error);
  if (error) return CoreError::port_io(error);
  // `held` lives until return, so the file lock covers the load, the append and the rename in
  // save_catalog_file.
  VANTORA_ASSIGN_OR_RETURN(const auto held, storage_internal::CatalogFileLock::acquire(path));
  VANTORA_ASSIGN_OR_RETURN(SnapshotCatalog catalog, load_catalog_file(path));
  catalog.snapshots.push_back(record);
  return save_catalog_file(path, catalog);
}

}  // namespace

Result<SnapshotCatalog> HiveParquetStore::load_catalog(std::string_view dataset_id) const {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  // The real path, after links, is what is read; the unresolved catalog_path serves only as the
  // lock's key.
  VANTORA_ASSIGN_OR_RETURN(const fs::path path, resolve_beneath(root_, catalog_relative_path(dataset_id)));
  // Keeps clear of a catalogue being replaced by a writer of this process.
  const auto guard = storage_internal::catalog_lock(catalog_path(dataset_id)).lock_shared();
  return load_catalog_file(path);
}

Status HiveParquetStore::append_record(std::string_view dataset_id, const SnapshotRecord& record) {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  Status result;
  // The closure's Status is carried out through `result`, and is returned only when the lock
  // reports the write done.
  const auto outcome = storage_internal::catalog_lock(catalog_path(dataset_id)).write([&] {
    result = [&]() -> Status {
      // The record's file_path is checked before the catalogue is touched, so a bad path never
      // reaches the file.
      VANTORA_RETURN_IF_ERROR(storage_internal::check_record_path(record.file_path));
      VANTORA_ASSIGN_OR_RETURN(const fs::path path, resolve_beneath(root_, catalog_relative_path(dataset_id)));
      return append_to_catalog(path, record);
    }();
  });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kLockBroken));
  return result;
}

Result<SnapshotRecord> HiveParquetStore::write_snapshot(std::string_view dataset_id, std::string_view jurisdiction,
                                                        std::int32_t year, const arrow::RecordBatch& batch) {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  VANTORA_RETURN_IF_ERROR(check_jurisdiction(jurisdiction));

  const auto write = [&]() -> Result<SnapshotRecord> {
    VANTORA_ASSIGN_OR_RETURN(const Uuid snapshot_id, Uuid::random_v4());
    const std::string uf = upper_uf(jurisdiction);
    // For dataset "d" and jurisdiction "sp" this is d/uf=SP/year=<year>/snapshot=<uuid>, the
    // relative form that is later stored in the record.
    const fs::path directory = fs::path(dataset_id) / ("uf=" + uf) / ("year=" + std::to_string(year)) /
                               ("snapshot=" + snapshot_id.to_string());
    // Checked before anything is created: creating the directories would follow a link
    // already planted on the way.
    VANTORA_ASSIGN_OR_RETURN(const fs::path real_directory, resolve_beneath(root_, directory));
    VANTORA_ASSIGN_OR_RETURN(const fs::path catalog, resolve_beneath(root_, catalog_relative_path(dataset_id)));
    std::error_code error;
    fs::create_directories(real_directory, error);
    if (error) return CoreError::port_io(error);

    // The record keeps the path relative to the root, not the resolved one, so the tree can be
    // moved; the bytes go to the resolved path.
    const fs::path file = directory / kDataFile;
    VANTORA_ASSIGN_OR_RETURN(std::string digest,
                             storage_internal::write_snapshot_file(real_directory / kDataFile, batch));

    SnapshotRecord record;
    record.snapshot_id = snapshot_id;
    record.dataset_id = std::string(dataset_id);
    record.uf = uf;
    record.year = year;
    record.created_at = utc_now();
    record.num_rows = static_cast<std::uint64_t>(batch.num_rows());
    // lossy_utf8 makes the native path storable in the JSON catalogue even when it holds bytes
    // that are not UTF-8.
    record.file_path = storage_internal::lossy_utf8(file.native());
    record.sha256_parquet = std::move(digest);
    // The in-process lock is already held here, so this calls the file-locked load, append and
    // save directly rather than append_record.
    VANTORA_RETURN_IF_ERROR(append_to_catalog(catalog, record));
    return record;
  };

  // Filled by the closure and read only when the outcome is kDone; any other outcome returns the
  // lock-broken error.
  std::optional<Result<SnapshotRecord>> result;
  const auto outcome = storage_internal::catalog_lock(catalog_path(dataset_id)).write([&] { result.emplace(write()); });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kLockBroken));
  return std::move(*result);
}

Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> HiveParquetStore::read_latest_snapshot(
    std::string_view dataset_id, std::string_view jurisdiction, std::int32_t year, UtcTime as_of) const {
  // The catalogue is loaded before the jurisdiction is checked, so a bad dataset id or a catalogue
  // error is reported first.
  VANTORA_ASSIGN_OR_RETURN(const SnapshotCatalog catalog, load_catalog(dataset_id));
  VANTORA_RETURN_IF_ERROR(check_jurisdiction(jurisdiction));
  const std::string uf = upper_uf(jurisdiction);

  const SnapshotRecord* latest = nullptr;
  for (const SnapshotRecord& record : catalog.snapshots) {
    // Records of another uf or year, or created after as_of, are skipped; a snapshot created
    // exactly at as_of qualifies.
    if (record.uf != uf || record.year != year || record.created_at > as_of) continue;
    // ">=": of records created at the same instant, the one appended last wins.
    if (latest == nullptr || record.created_at >= latest->created_at) latest = &record;
  }
  if (latest == nullptr) return std::optional<std::shared_ptr<arrow::RecordBatch>>{};

  // The chosen snapshot is looked up again by id in a fresh load: if it is no longer listed the
  // result is not found, and if the id appears more than once the last entry is used.
  VANTORA_ASSIGN_OR_RETURN(const SnapshotCatalog current, load_catalog(dataset_id));
  const SnapshotRecord* chosen = nullptr;
  for (const SnapshotRecord& record : current.snapshots) {
    if (record.snapshot_id == latest->snapshot_id) chosen = &record;
  }
  if (chosen == nullptr) return CoreError::not_found(not_found_message(latest->snapshot_id));

  // A recorded path is validated and resolved under the root before it is read, since the
  // catalogue's text may name any file.
  VANTORA_RETURN_IF_ERROR(storage_internal::check_record_path(chosen->file_path));
  VANTORA_ASSIGN_OR_RETURN(const fs::path file, resolve_beneath(root_, fs::path(chosen->file_path)));
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch, storage_internal::read_snapshot_file(file));
  return std::optional<std::shared_ptr<arrow::RecordBatch>>(std::move(batch));
}

}  // namespace vantora
