// The one form of a failure to write a Parquet file, shared by the writers of this
// folder: port I/O "Erro ao gravar arquivo Parquet: {cause}".
#pragma once

#include <string>
#include <string_view>

#include <arrow/status.h>

#include "core/domain/error.h"
#include "core/infrastructure/storage/provenance_parquet.h"

namespace vantora::storage_internal {

inline CoreError parquet_write_error(std::string_view cause) {
  return CoreError(ErrorKind::kPortIo, std::string(kParquetWriteErrorPrefix).append(cause));
}

// The library's message and, for an operating-system failure, the system's description.
inline CoreError parquet_write_error(const arrow::Status& status) {
  std::string cause = status.message();
  if (status.detail() != nullptr) cause += " (" + status.detail()->ToString() + ")";
  return parquet_write_error(cause);
}

}  // namespace vantora::storage_internal
