/*
 * Writes a batch as one ZSTD-compressed Parquet file, with the Arrow schema stored for exact
 * read-back and, when one is given, a provenance string under kProvenanceMetadataKey in the file's
 * metadata. Every failure, whether from the library's Status or from a stray exception, comes out
 * through parquet_write_error.
 */
#include "core/infrastructure/storage/provenance_parquet.h"
#include "core/infrastructure/storage/parquet_write_error_internal.h"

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

// Upper bound on rows per row group: 3,000,000 rows are written as groups of 1,048,576, 1,048,576
// and 902,848.
constexpr std::int64_t kRowGroupRows = 1 << 20;

using storage_internal::parquet_write_error;

}  // namespace

Status write_parquet_with_provenance(const arrow::RecordBatch& batch, std::optional<std::string_view> provenance,
                                     const std::filesystem::path& path) {
  // The Arrow writer copies the schema's metadata into the file's key-value metadata.
  std::shared_ptr<const arrow::KeyValueMetadata> metadata;
  if (provenance) {
    metadata = arrow::key_value_metadata({std::string(kProvenanceMetadataKey)}, {std::string(*provenance)});
  }
  // WithMetadata replaces the schema's metadata, so any metadata the batch carried is dropped;
  // with no provenance the null metadata adds none of its own.
  const std::shared_ptr<arrow::Schema> schema = batch.schema()->WithMetadata(metadata);
  const auto table = arrow::Table::Make(schema, batch.columns(), batch.num_rows());

  parquet::WriterProperties::Builder writer;
  writer.compression(parquet::Compression::ZSTD);
  parquet::ArrowWriterProperties::Builder arrow_writer;
  arrow_writer.store_schema();
  try {
    auto file = arrow::io::FileOutputStream::Open(path.string());
    if (!file.ok()) return parquet_write_error(file.status());
    arrow::Status status = parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), *file, kRowGroupRows,
                                                      writer.build(), arrow_writer.build());
    // Close runs only after a successful write, and its failure is reported too; a failed write
    // leaves whatever was written at `path`.
    if (status.ok()) status = (*file)->Close();
    if (!status.ok()) return parquet_write_error(status);
  } catch (const std::exception& error) {
    // The Parquet library's own exceptions, should one escape its Status interface.
    return parquet_write_error(error.what());
  }
  return ok_status();
}

}  // namespace vantora
