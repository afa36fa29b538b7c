#include "core/infrastructure/storage/snapshot_file_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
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
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>
#include <parquet/properties.h>

#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/storage/file_io_internal.h"

namespace vantora::storage_internal {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEmptyParquet = "Arquivo Parquet vazio ou corrompido";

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

CoreError parquet_error(const arrow::Status& status) { return CoreError::tabular_decoding(status.ToString()); }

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

}  // namespace

Result<std::string> write_snapshot_file(const fs::path& path, const arrow::RecordBatch& batch) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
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

namespace {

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

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> read_snapshot_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

}  // namespace vantora::storage_internal
