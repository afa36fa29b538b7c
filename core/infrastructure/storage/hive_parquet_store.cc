#include "core/infrastructure/storage/hive_parquet_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <exception>
#include <system_error>

#include <arrow/array.h>
#include <arrow/buffer.h>
#include <arrow/io/buffered.h>
#include <arrow/io/file.h>
#include <arrow/io/interfaces.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/dictionary.h>
#include <arrow/ipc/reader.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/type.h>
#include <arrow/util/base64.h>
#include <arrow/util/key_value_metadata.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/properties.h>

#include "core/domain/case_mapping.h"
#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/storage/catalog_locks_internal.h"
#include "core/infrastructure/storage/utf8_internal.h"

namespace vantora {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockBroken = "Falha de concorrência no HiveParquetStore";
constexpr std::string_view kEmptyParquet = "Arquivo Parquet vazio ou corrompido";
constexpr std::string_view kMetadataDir = "_metadata";
constexpr std::string_view kCatalogFile = "snapshots.json";
constexpr std::string_view kDataFile = "data.parquet";

// Writer settings of a snapshot file. Encodings, statistics and the page index follow
// the Parquet library's defaults; it bounds statistics by dropping values longer than
// its size limit rather than truncating column-index values.
constexpr std::int64_t kDataPageBytes = 1 << 20;
constexpr std::int64_t kDataPageRows = 20'000;
constexpr std::int64_t kDictionaryPageBytes = 1 << 20;
constexpr std::int64_t kRowGroupRows = 1 << 20;
constexpr std::int64_t kWriteBatchValues = 1'024;
// Bytes gathered before each write(2) to the data file.
constexpr std::int64_t kSinkBufferBytes = 1 << 20;

std::string not_found_message(const Uuid& id) { return "Snapshot " + id.to_string() + " não encontrado"; }

// A component that stays one directory below its parent: not empty, not "." or "..",
// without a separator or NUL.
bool is_plain_component(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The dataset id is written into the catalogue as text, so it must be UTF-8 to name
// the directory it stands for.
Status check_dataset_id(std::string_view dataset_id) {
  if (is_plain_component(dataset_id) && storage_internal::is_valid_utf8(dataset_id)) return ok_status();
  return CoreError::validation("Identificador de conjunto de dados inválido para snapshot: '" +
                               storage_internal::lossy_utf8(dataset_id) + "'");
}

Status check_jurisdiction(std::string_view jurisdiction) {
  if (is_plain_component(jurisdiction)) return ok_status();
  return CoreError::validation("Jurisdição inválida para snapshot: '" + storage_internal::lossy_utf8(jurisdiction) +
                               "'");
}

std::string upper_uf(std::string_view jurisdiction) {
  return to_upper_unicode(storage_internal::lossy_utf8(jurisdiction));
}

CoreError parquet_error(const arrow::Status& status) { return CoreError::tabular_decoding(status.ToString()); }

Result<std::string> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CoreError::port_io_errno(errno);
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return CoreError::port_io_errno(saved);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CoreError::port_io_errno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok_status();
}

// The data file as the Parquet writer's sink: every byte is hashed on its way to
// disk, so the digest is that of the finished file without reading it back. An
// operating-system failure is kept so it can be reported as such rather than as a
// writer failure.
class HashingFileSink final : public arrow::io::OutputStream {
 public:
  explicit HashingFileSink(int fd) : fd_(fd) {}
  ~HashingFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  arrow::Status Write(const void* data, std::int64_t nbytes) override {
    if (fd_ < 0) return arrow::Status::Invalid("write to a closed snapshot file");
    if (!hash_.update(data, static_cast<std::size_t>(nbytes))) return arrow::Status::UnknownError("SHA-256");
    Status written = write_all(fd_, static_cast<const char*>(data), static_cast<std::size_t>(nbytes));
    if (!written.ok()) {
      os_error_ = std::move(written).error();
      return arrow::Status::IOError(os_error_->detail());
    }
    position_ += nbytes;
    return arrow::Status::OK();
  }
  using arrow::io::OutputStream::Write;

  arrow::Status Close() override {
    if (fd_ < 0) return arrow::Status::OK();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      os_error_ = CoreError::port_io_errno(errno);
      return arrow::Status::IOError(os_error_->detail());
    }
    return arrow::Status::OK();
  }
  arrow::Result<std::int64_t> Tell() const override { return position_; }
  bool closed() const override { return fd_ < 0; }

  const std::optional<CoreError>& os_error() const { return os_error_; }
  Result<std::string> finish_hex() { return hash_.finish_hex(); }

 private:
  int fd_;
  std::int64_t position_ = 0;
  Sha256 hash_;
  std::optional<CoreError> os_error_;
};

std::shared_ptr<parquet::WriterProperties> snapshot_writer_properties() {
  parquet::WriterProperties::Builder builder;
  builder.compression(parquet::Compression::UNCOMPRESSED)
      ->data_pagesize(kDataPageBytes)
      ->max_rows_per_page(kDataPageRows)
      ->dictionary_pagesize_limit(kDictionaryPageBytes)
      ->max_row_group_length(kRowGroupRows)
      ->write_batch_size(kWriteBatchValues);
  return builder.build();
}

std::shared_ptr<parquet::ArrowWriterProperties> snapshot_arrow_properties() {
  parquet::ArrowWriterProperties::Builder builder;
  builder.store_schema();
  return builder.build();
}

// Writes `batch` as the only content of a new Parquet file at `path`; returns the
// file's SHA-256.
Result<std::string> write_parquet_file(const fs::path& path, const arrow::RecordBatch& batch) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CoreError::port_io_errno(errno);
  auto sink = std::make_shared<HashingFileSink>(fd);

  const auto reported = [&](const arrow::Status& status) -> CoreError {
    if (sink->os_error()) return *sink->os_error();
    return parquet_error(status);
  };
  try {
    auto buffered = arrow::io::BufferedOutputStream::Create(kSinkBufferBytes, arrow::default_memory_pool(), sink);
    if (!buffered.ok()) return reported(buffered.status());
    const auto table = arrow::Table::Make(batch.schema(), batch.columns(), batch.num_rows());
    arrow::Status status = parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), *buffered, kRowGroupRows,
                                                      snapshot_writer_properties(), snapshot_arrow_properties());
    if (!status.ok()) return reported(status);
    // Closing the buffer flushes it and closes the file.
    status = (*buffered)->Close();
    if (!status.ok()) return reported(status);
  } catch (const std::exception& error) {
    // The Parquet library's own exceptions, should one escape its Status interface.
    return CoreError::tabular_decoding(error.what());
  }
  return sink->finish_hex();
}

// The Arrow schema the file was written with, from its "ARROW:schema" entry; null when
// the file carries none.
arrow::Result<std::shared_ptr<arrow::Schema>> stored_arrow_schema(parquet::arrow::FileReader& reader) {
  const auto metadata = reader.parquet_reader()->metadata()->key_value_metadata();
  if (!metadata) return nullptr;
  const int index = metadata->FindKey("ARROW:schema");
  if (index < 0) return nullptr;
  ARROW_ASSIGN_OR_RAISE(const std::string serialized, arrow::util::base64_decode(metadata->value(index)));
  arrow::io::BufferReader input(std::make_shared<arrow::Buffer>(serialized));
  arrow::ipc::DictionaryMemo dictionaries;
  return arrow::ipc::ReadSchema(&input, &dictionaries);
}

std::int64_t units_per_second(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return 1;
    case arrow::TimeUnit::MILLI: return 1'000;
    case arrow::TimeUnit::MICRO: return 1'000'000;
    case arrow::TimeUnit::NANO: return 1'000'000'000;
  }
  return 1;
}

// Parquet has no second-resolution timestamps: the writer stores them in milliseconds
// and the Parquet reader hands milliseconds back. The values are rescaled to the unit
// the batch was written with (exactly, since they were scaled up on writing).
arrow::Result<std::shared_ptr<arrow::Array>> rescale_timestamps(const std::shared_ptr<arrow::Array>& column,
                                                                const std::shared_ptr<arrow::DataType>& target) {
  const auto& from = static_cast<const arrow::TimestampType&>(*column->type());
  const auto& to = static_cast<const arrow::TimestampType&>(*target);
  const std::int64_t from_rate = units_per_second(from.unit());
  const std::int64_t to_rate = units_per_second(to.unit());
  const auto& data = *column->data();
  const std::int64_t slots = data.offset + data.length;
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Buffer> values,
                        arrow::AllocateBuffer(slots * static_cast<std::int64_t>(sizeof(std::int64_t))));
  const std::int64_t* in = data.GetValues<std::int64_t>(1, 0);
  auto* out = reinterpret_cast<std::int64_t*>(values->mutable_data());
  if (from_rate >= to_rate) {
    const std::int64_t factor = from_rate / to_rate;
    for (std::int64_t i = 0; i < slots; ++i) out[i] = in[i] / factor;
  } else {
    const std::int64_t factor = to_rate / from_rate;
    for (std::int64_t i = 0; i < slots; ++i) out[i] = in[i] * factor;
  }
  auto rescaled = arrow::ArrayData::Make(target, data.length, {data.buffers[0], std::move(values)}, data.null_count,
                                         data.offset);
  return arrow::MakeArray(std::move(rescaled));
}

// Gives every column the type recorded in the file's Arrow schema where the Parquet
// reader could not restore it by itself.
arrow::Result<std::shared_ptr<arrow::RecordBatch>> restore_stored_types(std::shared_ptr<arrow::RecordBatch> batch,
                                                                        const arrow::Schema* stored) {
  if (stored == nullptr || stored->num_fields() != batch->num_columns()) return batch;
  std::vector<std::shared_ptr<arrow::Field>> fields = batch->schema()->fields();
  std::vector<std::shared_ptr<arrow::Array>> columns = batch->columns();
  bool changed = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& target = stored->field(static_cast<int>(i))->type();
    const auto& actual = fields[i]->type();
    if (actual->Equals(*target) || actual->id() != arrow::Type::TIMESTAMP || target->id() != arrow::Type::TIMESTAMP) {
      continue;
    }
    ARROW_ASSIGN_OR_RAISE(columns[i], rescale_timestamps(columns[i], target));
    fields[i] = fields[i]->WithType(target);
    changed = true;
  }
  if (!changed) return batch;
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields), batch->schema()->metadata()), batch->num_rows(),
                                  std::move(columns));
}

Result<std::shared_ptr<arrow::RecordBatch>> read_parquet_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CoreError::port_io_errno(errno);
  auto file = arrow::io::ReadableFile::Open(fd);
  if (!file.ok()) {
    ::close(fd);
    return CoreError::port_io(std::error_code(EIO, std::generic_category()));
  }
  try {
    parquet::ArrowReaderProperties properties;
    properties.set_use_threads(true);
    properties.set_pre_buffer(true);
    parquet::arrow::FileReaderBuilder builder;
    arrow::Status status = builder.Open(*file);
    if (!status.ok()) return parquet_error(status);
    builder.properties(properties);
    auto reader = builder.Build();
    if (!reader.ok()) return parquet_error(reader.status());
    auto stored = stored_arrow_schema(**reader);
    if (!stored.ok()) return parquet_error(stored.status());
    auto table = (*reader)->ReadTable();
    if (!table.ok()) return parquet_error(table.status());
    if ((*table)->num_columns() == 0) return CoreError::tabular_decoding(std::string(kEmptyParquet));
    auto combined = (*table)->CombineChunksToBatch();
    if (!combined.ok()) return parquet_error(combined.status());
    auto batch = restore_stored_types(std::move(*combined), stored->get());
    if (!batch.ok()) return parquet_error(batch.status());
    return std::move(*batch);
  } catch (const std::exception& error) {
    return CoreError::tabular_decoding(error.what());
  }
}

}  // namespace

HiveParquetStore::HiveParquetStore(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path HiveParquetStore::catalog_path(std::string_view dataset_id) const {
  return root_ / fs::path(dataset_id) / kMetadataDir / kCatalogFile;
}

namespace {

Result<SnapshotCatalog> load_catalog_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return SnapshotCatalog{};
  VANTORA_ASSIGN_OR_RETURN(const std::string text, read_whole_file(path));
  return parse_catalog(text);
}

// Replaces the catalogue's content through a file renamed over it, so no reader ever
// sees a half-written catalogue and a crash leaves the previous one intact.
Status save_catalog_file(const fs::path& path, const SnapshotCatalog& catalog) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return CoreError::port_io(error);

  const std::string text = serialize_catalog(catalog);
  VANTORA_ASSIGN_OR_RETURN(const Uuid suffix, Uuid::random_v4());
  fs::path temporary = path;
  temporary += "." + suffix.to_string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return CoreError::port_io_errno(errno);
  Status written = write_all(fd, text.data(), text.size());
  if (::close(fd) != 0 && written.ok()) written = CoreError::port_io_errno(errno);
  if (written.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) written = CoreError::port_io_errno(errno);
  if (!written.ok()) ::unlink(temporary.c_str());
  return written;
}

Status append_to_catalog(const fs::path& path, const SnapshotRecord& record) {
  VANTORA_ASSIGN_OR_RETURN(SnapshotCatalog catalog, load_catalog_file(path));
  catalog.snapshots.push_back(record);
  return save_catalog_file(path, catalog);
}

}  // namespace

Result<SnapshotCatalog> HiveParquetStore::load_catalog(std::string_view dataset_id) const {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  const fs::path path = catalog_path(dataset_id);
  // Keeps clear of a catalogue being replaced by a writer of this process.
  const auto guard = storage_internal::catalog_lock(path).lock_shared();
  return load_catalog_file(path);
}

Status HiveParquetStore::append_record(std::string_view dataset_id, const SnapshotRecord& record) {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  const fs::path path = catalog_path(dataset_id);
  Status result;
  const auto outcome = storage_internal::catalog_lock(path).write([&] { result = append_to_catalog(path, record); });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kLockBroken));
  return result;
}

Result<SnapshotRecord> HiveParquetStore::write_snapshot(std::string_view dataset_id, std::string_view jurisdiction,
                                                        std::int32_t year, const arrow::RecordBatch& batch) {
  VANTORA_RETURN_IF_ERROR(check_dataset_id(dataset_id));
  VANTORA_RETURN_IF_ERROR(check_jurisdiction(jurisdiction));
  const fs::path catalog = catalog_path(dataset_id);

  const auto write = [&]() -> Result<SnapshotRecord> {
    VANTORA_ASSIGN_OR_RETURN(const Uuid snapshot_id, Uuid::random_v4());
    const std::string uf = upper_uf(jurisdiction);
    const fs::path directory = fs::path(dataset_id) / ("uf=" + uf) / ("year=" + std::to_string(year)) /
                               ("snapshot=" + snapshot_id.to_string());
    std::error_code error;
    fs::create_directories(root_ / directory, error);
    if (error) return CoreError::port_io(error);

    const fs::path file = directory / kDataFile;
    VANTORA_ASSIGN_OR_RETURN(std::string digest, write_parquet_file(root_ / file, batch));

    SnapshotRecord record;
    record.snapshot_id = snapshot_id;
    record.dataset_id = std::string(dataset_id);
    record.uf = uf;
    record.year = year;
    record.created_at = utc_now();
    record.num_rows = static_cast<std::uint64_t>(batch.num_rows());
    record.file_path = storage_internal::lossy_utf8(file.native());
    record.sha256_parquet = std::move(digest);
    VANTORA_RETURN_IF_ERROR(append_to_catalog(catalog, record));
    return record;
  };

  std::optional<Result<SnapshotRecord>> result;
  const auto outcome = storage_internal::catalog_lock(catalog).write([&] { result.emplace(write()); });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kLockBroken));
  return std::move(*result);
}

Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> HiveParquetStore::read_latest_snapshot(
    std::string_view dataset_id, std::string_view jurisdiction, std::int32_t year, UtcTime as_of) const {
  VANTORA_ASSIGN_OR_RETURN(const SnapshotCatalog catalog, load_catalog(dataset_id));
  VANTORA_RETURN_IF_ERROR(check_jurisdiction(jurisdiction));
  const std::string uf = upper_uf(jurisdiction);

  const SnapshotRecord* latest = nullptr;
  for (const SnapshotRecord& record : catalog.snapshots) {
    if (record.uf != uf || record.year != year || record.created_at > as_of) continue;
    // ">=": of records created at the same instant, the one appended last wins.
    if (latest == nullptr || record.created_at >= latest->created_at) latest = &record;
  }
  if (latest == nullptr) return std::optional<std::shared_ptr<arrow::RecordBatch>>{};

  VANTORA_ASSIGN_OR_RETURN(const SnapshotCatalog current, load_catalog(dataset_id));
  const SnapshotRecord* chosen = nullptr;
  for (const SnapshotRecord& record : current.snapshots) {
    if (record.snapshot_id == latest->snapshot_id) chosen = &record;
  }
  if (chosen == nullptr) return CoreError::not_found(not_found_message(latest->snapshot_id));

  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch,
                           read_parquet_file(root_ / fs::path(chosen->file_path)));
  return std::optional<std::shared_ptr<arrow::RecordBatch>>(std::move(batch));
}

}  // namespace vantora
