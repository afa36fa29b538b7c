// One batch written as a Parquet file that carries its provenance, for users who keep
// what they fetched.
//
// The file is zstd-compressed, holds the batch as one row group per million rows and
// stores the batch's Arrow schema under "ARROW:schema", so every type (unsigned
// integers, dates, timestamps with time zone) reads back unchanged. The provenance
// document, when given, sits in the file's key-value metadata under
// "vantora.provenance"; the batch's own schema-level metadata is not written.
//
// Errors: port I/O "Erro ao gravar arquivo Parquet: {cause}", where {cause} is the
// operating system's or the Parquet library's description. A failed write may leave a
// partial file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
}

namespace vantora {

inline constexpr std::string_view kProvenanceMetadataKey = "vantora.provenance";
inline constexpr std::string_view kParquetWriteErrorPrefix = "Erro ao gravar arquivo Parquet: ";

Status write_parquet_with_provenance(const arrow::RecordBatch& batch, std::optional<std::string_view> provenance,
                                     const std::filesystem::path& path);

}  // namespace vantora
