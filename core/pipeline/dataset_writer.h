// A DATASUS archive request kept as a Hive-partitioned Parquet dataset, one Parquet file
// per published file, written as the file decodes: the engine side of
// Engine.write_dataset.
//
// Layout under the root:
//   source=<source id>/uf=<UF>/year=<YYYY>[/month=<MM>]/<file stem>.parquet
// (month only for monthly sources; a national file, SINAN's, under uf=BR; each part of a
// split month a file of its own). Each file holds the rows its payload yields, every run
// of rows a row group (streaming_parquet_file.h: memory stays at a few runs whatever the
// file's size), without the `source_file` column the partition path already tells.
//
// Key-value metadata of each file:
//   "vantora.provenance"       the FAIR manifest of that file alone: its location, the
//                              SHA-256 of its payload, the steps that ran
//   "vantora.payload_sha256"   that SHA-256 again, in hex
//   "vantora.payload_size"     the payload's size in bytes
//   "vantora.payload_modified" the server's modification time of the file (seconds since
//                              1970 UTC), when the directory listing gave one
//   "vantora.reading"          what else decides the rows and columns (columns, labels,
//                              where=, the units a national file was kept to, H3, CSAP),
//                              as compact JSON
//
// Resuming. A file whose dataset file records the size and modification time the server's
// listing shows now, and this call's reading, is not downloaded again; a file downloaded
// whose payload has the SHA-256 its dataset file records, read the same way, leaves that
// file untouched. Either way its report says written = false. A file that fails, or a
// write that is interrupted, leaves no .parquet behind (only a hidden partial file,
// removed when the writer goes, or replaced by the next run).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/pipeline/archive_ingestion.h"
#include "core/pipeline/engine_core.h"
#include "core/pipeline/ingestion.h"

namespace vantora {

inline constexpr std::string_view kPayloadSha256Key = "vantora.payload_sha256";
inline constexpr std::string_view kPayloadSizeKey = "vantora.payload_size";
inline constexpr std::string_view kPayloadModifiedKey = "vantora.payload_modified";
inline constexpr std::string_view kReadingKey = "vantora.reading";

// Followed by the source id.
inline constexpr std::string_view kDatasetOnlyArchivesMessage =
    "write_dataset grava apenas fontes do acervo do DATASUS (arquivos por UF e período), não ";
inline constexpr std::string_view kDatasetEmptyRootMessage = "write_dataset exige um diretório de destino não vazio";

// What became of one file of the request in the dataset.
struct DatasetFileReport {
  FileReport file;
  // The dataset file written or kept; empty for a file absent or failed.
  std::string output;
  // Whether this run wrote `output` (false when it was kept as it was).
  bool written = false;
};

// Reads every file of `request` (a DATASUS archive source) into the dataset under
// `root`. Arguments are checked before any I/O, as fetch checks them. Fails as fetch
// does: when nothing could be read, when the only file asked could not, or with
// `strict` when any file could not (after the others were written).
asio::awaitable<Result<std::vector<DatasetFileReport>>> write_dataset(std::shared_ptr<const EngineCore> core,
                                                                      IngestionRequest request,
                                                                      std::filesystem::path root);

}  // namespace vantora
