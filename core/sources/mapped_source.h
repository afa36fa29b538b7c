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
#include "core/sources/streamed_table.h"

namespace vantora {

enum class FetchShape : std::uint8_t {
  // A DATASUS `.dbc` file: download, decompress, decode the DBF, map.
  kDatasusFile,
  // A plain DBF table from DATASUS (no .dbc compression), or a ZIP archive holding one:
  // download, decode, map; a table that cannot be decoded fails like a .dbc that cannot.
  kDatasusTable,
  // A plain DBF table on the web: download, decode, map; an undecodable or empty table
  // yields one batch without rows.
  kTableNormalising,
  // Download only: the dataset is catalogued, its rows are not read yet; one batch
  // without rows on success.
  kPlaceholder,
  // Gridded climate reanalysis, as Parquet or DBF.
  kClimateGrid,
  // A web service answering JSON: the objects at the definition's records path are the
  // rows; a payload that is not such a document is a tabular decoding error.
  kJsonRecords,
  // A web service answering CSV with the definition's delimiter; malformed text is a
  // tabular decoding error.
  kCsvTable,
  // IBGE's aggregate-data API: its nested series flattened to one row per locality and
  // period (core/sources/readings/ibge_aggregates.h).
  kIbgeAggregates,
};

using LocationBuilder = std::string (*)(const FetchParams&);
using MirrorsBuilder = std::vector<std::string> (*)(const FetchParams&);
// Checks a request's arguments before any I/O: a validation error names the argument, the
// value given and the form expected.
using RequestCheck = Status (*)(const FetchParams&);

struct SourceDefinition {
  SourceMetadata metadata;
  FetchShape shape = FetchShape::kDatasusFile;
  std::span<const ColumnMapping> columns;
  LocationBuilder primary_url = nullptr;
  MirrorsBuilder mirror_urls = nullptr;  // none when null
  AssemblyFailure assembly_failure;
  // A DATASUS file whose DBF has none of these fields is another dataset's file and is
  // refused rather than mapped into rows of defaults. Empty: the fields the mapping
  // reads, which suffices where no other dataset shares them; a source whose readings
  // overlap another's (deaths and births share residence, sex and colour) names the
  // fields only its own files carry.
  std::span<const std::string_view> identifying_fields;
  // kJsonRecords: the JSON pointer of the records ("" when the document is the array).
  std::string_view records_path;
  // kCsvTable: the field delimiter the service documents.
  char delimiter = ',';
  // Null when the source reads no argument that could be malformed.
  RequestCheck check_request = nullptr;
};

class MappedSource final : public DataSource {
 public:
  // `definition` and the tables it points to must outlive the source (they are static).
  explicit MappedSource(const SourceDefinition& definition);

  SourceMetadata metadata() const override { return definition_.metadata; }
  std::shared_ptr<arrow::Schema> schema() const override { return schema_; }
  Result<std::string> primary_url(const FetchParams& params) const override;
  asio::awaitable<Result<Batches>> fetch(FetchParams params, EnginePorts ports) const override;
  // The primary location read by read_location.
  asio::awaitable<Status> fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const override;
  // A DATASUS table (`.dbc` or DBF) is decoded as it downloads (streamed_table.h), in runs
  // of records; the other shapes download whole.
  asio::awaitable<Status> read_location(std::string location, EnginePorts ports, std::string file_stem,
                                        RecordColumns columns, BatchSink sink) const override;
  std::vector<std::string> mirror_urls(const FetchParams& params) const override;

  // The steps after the download, without the network: the downloaded bytes in, the
  // canonical batches out, as fetch would yield them. `file_stem` is the downloaded
  // file's name without directory and extension (empty when unknown). A DATASUS file
  // without any of the identifying fields: schema incompatibility, foreign_file_message.
  Result<Batches> normalise_download(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                     std::string_view file_stem = {}) const override;
  // The same with the raw fields and labels of raw_fields.h; the sources that read no
  // DATASUS table refuse anything beyond the canonical columns (no_raw_fields_message).
  Result<Batches> normalise_records(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                    std::string_view file_stem, const RecordColumns& columns) const override;
  // The mapping step alone: a decoded raw table in, the canonical batch out.
  // `first_row` numbers the table's first record in its file (runs of one file).
  Result<std::shared_ptr<arrow::RecordBatch>> normalise_table(const arrow::RecordBatch& raw,
                                                              std::string_view file_stem = {},
                                                              std::int64_t first_row = 0) const;
  // The batch of a DBF image (a DATASUS file already exploded, or a local table), after
  // checking that it is this source's table (it has one of the identifying fields): only
  // the fields the mapping reads and `columns` asks for are decoded.
  Result<Batches> map_own_table(std::span<const std::uint8_t> dbf, std::string_view file_stem,
                                const RecordColumns& columns) const;
  // How the downloaded bytes are read.
  FetchShape shape() const { return definition_.shape; }
  // The raw fields the mapping reads: the only ones decoded from a downloaded table.
  const std::vector<std::string>& fields_read() const { return fields_read_; }

 private:
  // Whether the source can give what `columns` asks: raw fields and conditions on them
  // come only from DATASUS tables; the refusal otherwise.
  Status serves(const RecordColumns& columns) const;
  bool reads_datasus_table() const;
  // The reading of this source's DATASUS table in runs, for `columns`.
  StreamedTable streamed_table(std::string file_stem, RecordColumns columns) const;
  // Checks that need no I/O: the source is read in this version, its mapping is written.
  Status can_read() const;
  // The fields the mapping reads of a DBF image, after checking that it is this source's
  // table (it has one of the identifying fields).
  Result<std::shared_ptr<arrow::RecordBatch>> read_own_table(std::span<const std::uint8_t> dbf) const;
  // Whether the request can be served: a complete mapping, a transport, conditions
  // only on a DATASUS file.
  Status can_fetch(const FetchParams& params, const EnginePorts& ports) const;

  const SourceDefinition& definition_;
  std::shared_ptr<arrow::Schema> schema_;
  std::vector<std::string> fields_read_;
  std::vector<std::string> identifying_fields_;
};

// Message of raw fields or labels asked of a source that reads no DATASUS table.
std::string no_raw_fields_message(std::string_view source_id);
// Message of a request with where= to a source that reads no DATASUS table.
std::string where_unsupported_message(std::string_view source_id);

// Message of a fetch whose conversion table is not written yet.
std::string mapping_unavailable_message(std::string_view source_id);

// Message of a downloaded table that is not the source's file: "O arquivo baixado não
// pertence à fonte '{source_id}': a tabela DBF não tem nenhum dos campos {A, B, ...}".
std::string foreign_file_message(std::string_view source_id, std::span<const std::string> identifying_fields);

}  // namespace vantora
