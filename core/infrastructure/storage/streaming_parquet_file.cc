#include "core/infrastructure/storage/streaming_parquet_file.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <arrow/io/file.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/util/key_value_metadata.h>
#include <parquet/arrow/writer.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>
#include <parquet/properties.h>

#include "core/infrastructure/storage/provenance_parquet.h"

namespace vantora {
namespace {

constexpr std::string_view kRunColumnsDiffer = "as colunas do lote diferem das do arquivo";

CoreError write_error(std::string_view cause) {
  return CoreError(ErrorKind::kPortIo, std::string(kParquetWriteErrorPrefix).append(cause));
}

CoreError write_error(const arrow::Status& status) {
  std::string cause = status.message();
  if (status.detail() != nullptr) cause += " (" + status.detail()->ToString() + ")";
  return write_error(cause);
}

}  // namespace

std::filesystem::path partial_path_for(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".partial");
}

Result<std::unique_ptr<StreamingParquetFile>> StreamingParquetFile::open(std::filesystem::path target,
                                                                         std::shared_ptr<arrow::Schema> schema) {
  std::unique_ptr<StreamingParquetFile> file(new StreamingParquetFile());
  file->partial_ = partial_path_for(target);
  file->target_ = std::move(target);
  file->schema_ = schema->RemoveMetadata();
  parquet::WriterProperties::Builder writer;
  writer.compression(parquet::Compression::ZSTD);
  parquet::ArrowWriterProperties::Builder arrow_writer;
  arrow_writer.store_schema();
  try {
    auto sink = arrow::io::FileOutputStream::Open(file->partial_.string());
    if (!sink.ok()) return write_error(sink.status());
    file->open_ = true;
    file->sink_ = *sink;
    auto opened = parquet::arrow::FileWriter::Open(*file->schema_, arrow::default_memory_pool(), *std::move(sink),
                                                   writer.build(), arrow_writer.build());
    if (!opened.ok()) return write_error(opened.status());
    file->writer_ = *std::move(opened);
  } catch (const std::exception& error) {
    return write_error(error.what());
  }
  return file;
}

StreamingParquetFile::~StreamingParquetFile() { discard(); }

Status StreamingParquetFile::write(const arrow::RecordBatch& run) {
  if (run.num_rows() == 0) return ok_status();
  if (!run.schema()->Equals(*schema_, /*check_metadata=*/false)) return write_error(kRunColumnsDiffer);
  try {
    // Starting a row group per run keeps the buffered writer from joining runs.
    arrow::Status status = writer_->NewBufferedRowGroup();
    if (status.ok()) status = writer_->WriteRecordBatch(run);
    if (!status.ok()) return write_error(status);
  } catch (const std::exception& error) {
    return write_error(error.what());
  }
  rows_ += run.num_rows();
  return ok_status();
}

Status StreamingParquetFile::commit(const ParquetKeyValues& metadata) {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  for (const auto& [key, value] : metadata) {
    keys.push_back(key);
    values.push_back(value);
  }
  try {
    arrow::Status status = writer_->AddKeyValueMetadata(arrow::key_value_metadata(keys, values));
    if (status.ok()) status = writer_->Close();
    if (status.ok()) status = sink_->Close();
    if (!status.ok()) return write_error(status);
  } catch (const std::exception& error) {
    return write_error(error.what());
  }
  std::error_code renamed;
  std::filesystem::rename(partial_, target_, renamed);
  if (renamed) return write_error(renamed.message());
  open_ = false;
  return ok_status();
}

void StreamingParquetFile::discard() {
  if (!open_) return;
  open_ = false;
  try {
    if (writer_ != nullptr) (void)writer_->Close();
    if (sink_ != nullptr) (void)sink_->Close();
  } catch (const std::exception&) {
    // The partial file goes regardless.
  }
  std::error_code ignored;
  std::filesystem::remove(partial_, ignored);
}

Result<ParquetFooter> read_parquet_footer(const std::filesystem::path& path) {
  try {
    auto file = arrow::io::ReadableFile::Open(path.string());
    if (!file.ok()) return write_error(file.status());
    std::shared_ptr<parquet::FileMetaData> footer = parquet::ReadMetaData(*file);
    ParquetFooter out;
    out.rows = footer->num_rows();
    if (const auto& pairs = footer->key_value_metadata()) {
      for (std::int64_t i = 0; i < pairs->size(); ++i) out.key_values.emplace(pairs->key(i), pairs->value(i));
    }
    (void)(*file)->Close();
    return out;
  } catch (const std::exception& error) {
    return write_error(error.what());
  }
}

}  // namespace vantora
