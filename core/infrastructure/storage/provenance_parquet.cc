#include "core/infrastructure/storage/provenance_parquet.h"

#include <exception>
#include <memory>
#include <string>

#include <arrow/io/file.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/util/key_value_metadata.h>
#include <parquet/arrow/writer.h>
#include <parquet/properties.h>

namespace vantora {
namespace {

constexpr std::int64_t kRowGroupRows = 1 << 20;

CoreError write_error(std::string_view cause) {
  return CoreError(ErrorKind::kPortIo, std::string(kParquetWriteErrorPrefix).append(cause));
}

// The library's message and, for an operating-system failure, the system's description.
CoreError write_error(const arrow::Status& status) {
  std::string cause = status.message();
  if (status.detail() != nullptr) cause += " (" + status.detail()->ToString() + ")";
  return write_error(cause);
}

}  // namespace

Status write_parquet_with_provenance(const arrow::RecordBatch& batch, std::optional<std::string_view> provenance,
                                     const std::filesystem::path& path) {
  // The Arrow writer copies the schema's metadata into the file's key-value metadata.
  std::shared_ptr<const arrow::KeyValueMetadata> metadata;
  if (provenance) {
    metadata = arrow::key_value_metadata({std::string(kProvenanceMetadataKey)}, {std::string(*provenance)});
  }
  const std::shared_ptr<arrow::Schema> schema = batch.schema()->WithMetadata(metadata);
  const auto table = arrow::Table::Make(schema, batch.columns(), batch.num_rows());

  parquet::WriterProperties::Builder writer;
  writer.compression(parquet::Compression::ZSTD);
  parquet::ArrowWriterProperties::Builder arrow_writer;
  arrow_writer.store_schema();
  try {
    auto file = arrow::io::FileOutputStream::Open(path.string());
    if (!file.ok()) return write_error(file.status());
    arrow::Status status = parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), *file, kRowGroupRows,
                                                      writer.build(), arrow_writer.build());
    if (status.ok()) status = (*file)->Close();
    if (!status.ok()) return write_error(status);
  } catch (const std::exception& error) {
    // The Parquet library's own exceptions, should one escape its Status interface.
    return write_error(error.what());
  }
  return ok_status();
}

}  // namespace vantora
