// One snapshot's data file: a batch written as Parquet and read back whole.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
}

namespace vantora::storage_internal {

// Both take a path whose links the caller has already resolved (snapshot_paths_internal.h)
// and refuse to follow one that appeared since, at the file itself, with a port I/O error.

// Writes `batch` as the only content of a new Parquet file at `path` (created or
// truncated, default permissions) and returns the SHA-256 of the file's bytes.
// Operating-system failures are port I/O errors; writer failures tabular decoding
// errors carrying the Parquet library's description.
Result<std::string> write_snapshot_file(const std::filesystem::path& path, const arrow::RecordBatch& batch);

// The whole file as one batch, with the types of the Arrow schema it was written with.
Result<std::shared_ptr<arrow::RecordBatch>> read_snapshot_file(const std::filesystem::path& path);

}  // namespace vantora::storage_internal
