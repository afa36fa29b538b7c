// A source described entirely by data: its metadata, its locations, the shape its fetch
// takes and its mapping table. Every adapter of the catalogue is one SourceDefinition
// run by MappedSource.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/sources/mapping.h"
#include "core/sources/source.h"

namespace vantora {

enum class FetchShape : std::uint8_t {
  // A DATASUS `.dbc` file: download, decompress, decode the DBF, map.
  kDatasusFile,
  // A plain DBF table on the web: download, decode, map; an undecodable or empty table
  // yields one batch without rows.
  kTableNormalising,
  // Download only: the dataset is catalogued, its rows are not read yet; one batch
  // without rows on success.
  kPlaceholder,
  // Gridded climate reanalysis, as Parquet or DBF.
  kClimateGrid,
};

using LocationBuilder = std::string (*)(const FetchParams&);
using MirrorsBuilder = std::vector<std::string> (*)(const FetchParams&);

struct SourceDefinition {
  SourceMetadata metadata;
  FetchShape shape = FetchShape::kDatasusFile;
  std::span<const ColumnMapping> columns;
  LocationBuilder primary_url = nullptr;
  MirrorsBuilder mirror_urls = nullptr;  // none when null
  AssemblyFailure assembly_failure;
};

class MappedSource final : public DataSource {
 public:
  // `definition` and the tables it points to must outlive the source (they are static).
  explicit MappedSource(const SourceDefinition& definition);

  SourceMetadata metadata() const override { return definition_.metadata; }
  std::shared_ptr<arrow::Schema> schema() const override { return schema_; }
  Result<std::string> primary_url(const FetchParams& params) const override;
  asio::awaitable<Result<Batches>> fetch(FetchParams params, EnginePorts ports) const override;
  std::vector<std::string> mirror_urls(const FetchParams& params) const override;

  // The steps after the download, without the network: the downloaded bytes in, the
  // canonical batches out, as fetch would yield them. `file_stem` is the downloaded
  // file's name without directory and extension (empty when unknown).
  Result<Batches> normalise_download(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                     std::string_view file_stem = {}) const;
  // The mapping step alone: a decoded raw table in, the canonical batch out.
  Result<std::shared_ptr<arrow::RecordBatch>> normalise_table(const arrow::RecordBatch& raw,
                                                              std::string_view file_stem = {}) const;
  // The raw fields the mapping reads: the only ones decoded from a downloaded table.
  const std::vector<std::string>& fields_read() const { return fields_read_; }

 private:
  const SourceDefinition& definition_;
  std::shared_ptr<arrow::Schema> schema_;
  std::vector<std::string> fields_read_;
};

// The name of the file at `location` without directory and extension: DORR2022 for
// ".../DORR2022.dbc".
std::string_view file_stem_of(std::string_view location);

// Message of a fetch whose conversion table is not written yet.
std::string mapping_unavailable_message(std::string_view source_id);

}  // namespace vantora
