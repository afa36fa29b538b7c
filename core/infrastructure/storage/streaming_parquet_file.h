// A Parquet file written one run of rows at a time, for files too large to hold whole.
//
// Each write() becomes one row group, so memory stays at the run being written. The file
// grows under a hidden name beside its target (".{name}.partial" in the same directory)
// and takes its target's name only on commit(), in one rename: a reader never sees a
// half-written file under the target's name, and a write that fails or is abandoned
// (the object destroyed without commit) leaves no file behind. Compression, schema and
// key-value metadata follow provenance_parquet.h: zstd, the Arrow schema stored under
// "ARROW:schema", the batch schema's own metadata not written; the key-value metadata
// given to commit() (the provenance, the payload's facts) is written with the footer.
//
// Errors: port I/O "Erro ao gravar arquivo Parquet: {cause}" (kParquetWriteErrorPrefix),
// and for a run whose columns differ from the file's, "... as colunas do lote diferem
// das do arquivo".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
class Schema;
namespace io {
class OutputStream;
}
}  // namespace arrow

namespace parquet::arrow {
class FileWriter;
}

namespace vantora {

using ParquetKeyValues = std::map<std::string, std::string, std::less<>>;

class StreamingParquetFile {
 public:
  // Creates the partial file beside `target` (whose directory must exist) for runs of
  // `schema`.
  static Result<std::unique_ptr<StreamingParquetFile>> open(std::filesystem::path target,
                                                            std::shared_ptr<arrow::Schema> schema);
  ~StreamingParquetFile();
  StreamingParquetFile(const StreamingParquetFile&) = delete;
  StreamingParquetFile& operator=(const StreamingParquetFile&) = delete;

  // One run as one row group. A run of no rows adds nothing.
  Status write(const arrow::RecordBatch& run);
  // Writes `metadata` with the footer, closes and renames onto the target (replacing a
  // file there).
  Status commit(const ParquetKeyValues& metadata);
  // Closes and removes the partial file; the target is left as it was.
  void discard();

  const std::filesystem::path& target() const { return target_; }
  std::int64_t rows() const { return rows_; }

 private:
  StreamingParquetFile() = default;

  std::filesystem::path target_;
  std::filesystem::path partial_;
  std::shared_ptr<arrow::Schema> schema_;
  std::shared_ptr<arrow::io::OutputStream> sink_;
  std::unique_ptr<parquet::arrow::FileWriter> writer_;
  std::int64_t rows_ = 0;
  bool open_ = false;
};

// Where the file for `target` grows until it is committed.
std::filesystem::path partial_path_for(const std::filesystem::path& target);

// What the footer of a Parquet file says: its key-value metadata and its row count.
struct ParquetFooter {
  ParquetKeyValues key_values;
  std::int64_t rows = 0;
};

// The footer of the Parquet file at `path`, read without its row groups. Fails (port I/O)
// when the file cannot be opened or is not Parquet.
Result<ParquetFooter> read_parquet_footer(const std::filesystem::path& path);

}  // namespace vantora
