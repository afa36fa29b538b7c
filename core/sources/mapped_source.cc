/*
 * Implements the default DataSource behaviour and MappedSource, a source driven by a
 * SourceDefinition: its columns, fetch shape, URL builders and identifying fields. fetch and
 * fetch_stream run the same checks in order before any download: can_read, primary_url, serves,
 * then a transport. Non-DATASUS shapes and zipped DATASUS tables are downloaded whole and decoded
 * by normalise_records, which switches on the shape. Other DATASUS tables are decoded while they
 * download through streamed_table and stream_location. DATASUS DBFs go through map_own_table,
 * which checks the file's fields, decodes the wanted ones and maps them.
 */
#include "core/sources/mapped_source.h"

#include <algorithm>
#include <utility>

#include "core/decoders/csv/table.h"
#include "core/decoders/dbf/reader.h"
#include "core/decoders/dbf/record_selection.h"
#include "core/decoders/json/records.h"
#include "core/decoders/zip/zip_member.h"
#include "core/domain/ascii_case.h"
#include "core/sources/readings/ibge_aggregates.h"
#include "core/sources/location.h"
#include "core/sources/raw_fields.h"
#include "core/sources/streamed_table.h"

namespace vantora {

std::vector<std::string> DataSource::mirror_urls(const FetchParams&) const { return {}; }

// The base reads no bytes it did not download itself; normalise_records reaches this only for
// canonical-only requests without conditions.
Result<Batches> DataSource::normalise_download(std::span<const std::uint8_t>, const EnginePorts&,
                                               std::string_view) const {
  return CoreError::analytical_transform("A fonte '" + std::string(metadata().id) +
                                         "' lê apenas os arquivos que ela mesma baixa");
}

Result<Batches> DataSource::normalise_records(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                              std::string_view file_stem, const RecordColumns& columns) const {
  // Conditions apply only to DATASUS DBF tables, so the base refuses them first, then any raw
  // fields.
  if (!columns.where.empty()) return CoreError::validation(where_unsupported_message(metadata().id));
  if (columns.canonical_only()) return normalise_download(bytes, ports, file_stem);
  return CoreError::validation(no_raw_fields_message(metadata().id));
}

asio::awaitable<Status> DataSource::fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const {
  // The default streams nothing early: it fetches every batch, then hands them to the sink in
  // order, stopping at the first sink error.
  Result<Batches> batches = co_await fetch(std::move(params), std::move(ports));
  if (!batches.ok()) co_return std::move(batches).error();
  for (auto& batch : *batches) VANTORA_CO_RETURN_IF_ERROR(sink(std::move(batch)));
  co_return ok_status();
}

asio::awaitable<Status> DataSource::read_location(std::string location, EnginePorts ports, std::string file_stem,
                                                  RecordColumns columns, BatchSink sink) const {
  // Downloads the whole file before decoding; MappedSource overrides this to decode DATASUS tables
  // while they download.
  Result<Bytes> bytes = co_await ports.transport->fetch(std::move(location));
  if (!bytes.ok()) co_return std::move(bytes).error();
  Result<Batches> batches = normalise_records(*bytes, ports, file_stem, columns);
  if (!batches.ok()) co_return std::move(batches).error();
  for (auto& batch : *batches) VANTORA_CO_RETURN_IF_ERROR(sink(std::move(batch)));
  co_return ok_status();
}

std::string where_unsupported_message(std::string_view source_id) {
  return "where= filtra apenas tabelas DBF do DATASUS; a fonte '" + std::string(source_id) + "' não as lê";
}

std::string no_raw_fields_message(std::string_view source_id) {
  return "A fonte '" + std::string(source_id) +
         "' não lê uma tabela DBF do DATASUS: só há as colunas canônicas (columns=None, labels=False)";
}

// Reads only the catalogue flag; can_read refuses requests on the same flag.
bool is_available(const DataSource& source) { return source.metadata().available; }

std::string source_unavailable_message(std::string_view source_id) {
  return "A fonte '" + std::string(source_id) + "' ainda não está disponível nesta versão do motor";
}

std::string mapping_unavailable_message(std::string_view source_id) {
  return "Mapeamento canônico da fonte '" + std::string(source_id) +
         "' ainda não está disponível nesta versão do motor";
}

std::string foreign_file_message(std::string_view source_id, std::span<const std::string> identifying_fields) {
  std::string message = "O arquivo baixado não pertence à fonte '" + std::string(source_id) +
                        "': a tabela DBF não tem nenhum dos campos ";
  // Names are joined with a comma and a space: fields A and B end the message with "campos A, B".
  for (std::size_t i = 0; i < identifying_fields.size(); ++i) {
    if (i > 0) message += ", ";
    message += identifying_fields[i];
  }
  return message;
}

namespace {

constexpr std::string_view kNoTransport = "EnginePorts sem transporte para download";
constexpr std::string_view kNoDecompressor = "EnginePorts sem descompressor para arquivos .dbc";

// Wraps one batch, or passes its error on unchanged.
Result<Batches> one_batch(Result<std::shared_ptr<arrow::RecordBatch>> batch) {
  if (!batch.ok()) return std::move(batch).error();
  return Batches{std::move(batch).value()};
}

// True when the table has one of `identifying` (or nothing is named to look for).
bool is_own_file(const DbfHeader& header, std::span<const std::string> identifying) {
  // With nothing to look for, any file is accepted; the constructor makes this rare by falling
  // back to the fields the mapping reads.
  if (identifying.empty()) return true;
  return std::any_of(header.fields.begin(), header.fields.end(), [&](const DbfField& field) {
    return std::find(identifying.begin(), identifying.end(), field.name) != identifying.end();
  });
}

// One batch of the runs a streamed read handed over.
Result<Batches> joined_runs(arrow::RecordBatchVector runs, const std::shared_ptr<arrow::Schema>& schema,
                            const AssemblyFailure& failure) {
  // A single run is passed through without copying.
  if (runs.size() == 1) return Batches{std::move(runs.front())};
  // No run at all still yields one empty batch carrying the schema, so this always returns exactly
  // one batch on success.
  if (runs.empty()) {
    auto empty = arrow::RecordBatch::MakeEmpty(schema);
    if (!empty.ok()) return CoreError(failure.kind, std::string(failure.message_prefix) + empty.status().ToString());
    return Batches{*empty};
  }
  // Several runs are concatenated; a failure is reported with the definition's error kind and
  // message prefix.
  auto joined = arrow::ConcatenateRecordBatches(runs);
  if (!joined.ok()) return CoreError(failure.kind, std::string(failure.message_prefix) + joined.status().ToString());
  return Batches{std::move(joined).ValueUnsafe()};
}

// Used where no record is read at all: the placeholder shape, and web tables that are not DBF or
// have no rows.
Result<Batches> empty_batch(const std::shared_ptr<arrow::Schema>& schema, const AssemblyFailure& failure) {
  auto batch = arrow::RecordBatch::MakeEmpty(schema);
  if (!batch.ok()) return CoreError(failure.kind, std::string(failure.message_prefix) + batch.status().ToString());
  return Batches{*batch};
}

}  // namespace

MappedSource::MappedSource(const SourceDefinition& definition)
    : definition_(definition),
      schema_(schema_of(definition.columns)),
      fields_read_(fields_read_by(definition.columns)),
      identifying_fields_(definition.identifying_fields.begin(), definition.identifying_fields.end()) {
  // Without listed identifying fields, a file counts as the source's own when it has any field the
  // mapping reads.
  if (identifying_fields_.empty()) identifying_fields_ = fields_read_;
}

bool MappedSource::reads_datasus_table() const {
  // Only these two shapes decode DATASUS DBF records, and so only they accept raw fields and where
  // conditions.
  return definition_.shape == FetchShape::kDatasusFile || definition_.shape == FetchShape::kDatasusTable;
}

Status MappedSource::serves(const RecordColumns& columns) const {
  // DATASUS tables defer the raw-field check until the header is read (raw_fields_asked). Every
  // other shape serves only canonical columns without conditions.
  if (reads_datasus_table()) return ok_status();
  if (!columns.where.empty()) return CoreError::validation(where_unsupported_message(definition_.metadata.id));
  if (!columns.canonical_only()) return CoreError::validation(no_raw_fields_message(definition_.metadata.id));
  return ok_status();
}


Status MappedSource::can_read() const {
  // A catalogued source whose service is not read yet says so before any I/O, rather
  // than failing at connection time as if the service were down.
  if (!definition_.metadata.available) {
    return CoreError::validation(source_unavailable_message(definition_.metadata.id));
  }
  // Until its conversion table is written, a source refuses plainly instead of
  // downloading a file it cannot read.
  const bool needs_mapping = definition_.shape != FetchShape::kPlaceholder;
  // kPlaceholder skips is_complete because it decodes nothing and yields an empty batch;
  // kClimateGrid is always refused.
  if (definition_.shape == FetchShape::kClimateGrid || (needs_mapping && !is_complete(definition_.columns))) {
    return CoreError::analytical_transform(mapping_unavailable_message(definition_.metadata.id));
  }
  return ok_status();
}

StreamedTable MappedSource::streamed_table(std::string file_stem, RecordColumns columns) const {
  // asked is shared by both callbacks: choose_fields fills it from the header and normalise reads
  // it, so the header must be chosen before any run is normalised. Both capture this, so the
  // source must outlive the table.
  auto asked = std::make_shared<std::vector<std::string>>();
  StreamedTable table;
  table.where = columns.where;
  table.choose_fields = [this, columns, asked](const DbfHeader& header) -> Result<DbfFieldChoice> {
    if (!is_own_file(header, identifying_fields_)) {
      return CoreError::schema_incompatibility(foreign_file_message(definition_.metadata.id, identifying_fields_));
    }
    // The mapping's fields are always read; a canonical-only request stops here.
    DbfFieldChoice choice{.wanted = fields_read_};
    if (columns.canonical_only()) return choice;
    // One decode serves both: the fields the mapping reads and the raw fields asked for.
    // A scrambled field the mapping reads stays text for it.
    VANTORA_ASSIGN_OR_RETURN(*asked, raw_fields_asked(header, *schema_, columns, definition_.metadata.id));
    for (const std::string& name : *asked) {
      // Names already read for the mapping are not repeated.
      if (std::find(choice.wanted->begin(), choice.wanted->end(), name) == choice.wanted->end()) {
        choice.wanted->push_back(name);
      }
    }
    for (const std::string& name : scrambled_fields()) {
      if (std::find(fields_read_.begin(), fields_read_.end(), name) == fields_read_.end()) {
        choice.as_bytes.push_back(name);
      }
    }
    return choice;
  };
  table.normalise = [this, columns = std::move(columns), asked, stem = std::move(file_stem)](
                        const std::shared_ptr<arrow::RecordBatch>& raw,
                        std::int64_t first_row) -> Result<std::shared_ptr<arrow::RecordBatch>> {
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> canonical, normalise_table(*raw, stem, first_row));
    if (columns.canonical_only()) return canonical;
    // The raw fields asked for are assembled beside the canonical columns, from the same decoded
    // run.
    return assemble_record(canonical, raw, *asked, columns, definition_.metadata.id, stem);
  };
  return table;
}

Result<std::string> MappedSource::primary_url(const FetchParams& params) const {
  // An optional request check runs before the location is built, and its error is returned as is.
  if (definition_.check_request != nullptr) VANTORA_RETURN_IF_ERROR(definition_.check_request(params));
  return definition_.primary_url(params);
}

std::vector<std::string> MappedSource::mirror_urls(const FetchParams& params) const {
  if (definition_.mirror_urls == nullptr) return {};
  return definition_.mirror_urls(params);
}

Result<Batches> MappedSource::map_own_table(std::span<const std::uint8_t> dbf, std::string_view file_stem,
                                            const RecordColumns& columns) const {
  VANTORA_ASSIGN_OR_RETURN(const DbfHeader header, read_dbf_header(dbf));
  // The header alone decides whether the table belongs to this source, before any record is
  // decoded.
  if (!is_own_file(header, identifying_fields_)) {
    return CoreError::schema_incompatibility(foreign_file_message(definition_.metadata.id, identifying_fields_));
  }
  if (columns.canonical_only()) {
    // A canonical-only request decodes just the fields the mapping reads.
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> raw, read_dbf_fields(dbf, fields_read_));
    return one_batch(normalise_table(*raw, file_stem));
  }
  // One decode serves both: the fields the mapping reads and the raw fields asked for.
  // A scrambled field the mapping reads stays text for it.
  VANTORA_ASSIGN_OR_RETURN(std::vector<std::string> asked,
                           raw_fields_asked(header, *schema_, columns, definition_.metadata.id));
  // Raw fields asked for are added after the mapping's own, without duplicates.
  std::vector<std::string> wanted = fields_read_;
  for (const std::string& name : asked) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(name);
  }
  std::vector<std::string> as_bytes;
  for (const std::string& name : scrambled_fields()) {
    if (std::find(fields_read_.begin(), fields_read_.end(), name) == fields_read_.end()) as_bytes.push_back(name);
  }
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> raw,
                           read_dbf_fields(dbf, wanted, as_bytes, arrow::default_memory_pool()));
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> canonical, normalise_table(*raw, file_stem));
  return one_batch(assemble_record(canonical, raw, asked, columns, definition_.metadata.id, file_stem));
}

Result<std::shared_ptr<arrow::RecordBatch>> MappedSource::normalise_table(const arrow::RecordBatch& raw,
                                                                          std::string_view file_stem,
                                                                          std::int64_t first_row) const {
  return map_columns(definition_.columns, schema_, raw, definition_.assembly_failure, file_stem, first_row);
}

Result<Batches> MappedSource::normalise_download(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                                 std::string_view file_stem) const {
  return normalise_records(bytes, ports, file_stem, RecordColumns{});
}

Result<Batches> MappedSource::normalise_records(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                                std::string_view file_stem, const RecordColumns& columns) const {
  // serves runs first, so a refused request never decompresses anything.
  VANTORA_RETURN_IF_ERROR(serves(columns));
  // Reached only for the two DATASUS shapes, because serves refuses conditions for every other
  // shape.
  if (!columns.where.empty()) {
    // The bytes are all here: the table is cut down to the records the conditions
    // accept, and those alone are decoded.
    std::vector<std::uint8_t> dbf;
    if (definition_.shape == FetchShape::kDatasusFile) {
      // A compressed DATASUS file cannot be filtered without a decompressor.
      if (ports.decompressor == nullptr) return CoreError::validation(std::string(kNoDecompressor));
      VANTORA_ASSIGN_OR_RETURN(dbf, ports.decompressor->decompress(bytes));
    } else if (looks_like_zip(bytes)) {
      VANTORA_ASSIGN_OR_RETURN(dbf, extract_zip_member(bytes, ".dbf"));
    } else {
      dbf.assign(bytes.begin(), bytes.end());
    }
    VANTORA_ASSIGN_OR_RETURN(std::vector<std::uint8_t> kept, keep_matching_records(dbf, columns.where));
    // Frees the full DBF image before the kept records are mapped.
    dbf = {};
    RecordColumns all_records = columns;
    // The kept records already meet the conditions, so the copy passed on carries none.
    all_records.where.clear();
    return map_own_table(kept, file_stem, all_records);
  }
  switch (definition_.shape) {
    case FetchShape::kPlaceholder:
      // Nothing is decoded: the bytes are ignored and the result is an empty batch of the schema.
      return empty_batch(schema_, definition_.assembly_failure);
    case FetchShape::kDatasusFile: {
      if (ports.decompressor == nullptr) {
        return CoreError::validation(std::string(kNoDecompressor));
      }
      // The DBF image goes when this returns; of its fields only those the mapping reads
      // and those asked for are decoded.
      VANTORA_ASSIGN_OR_RETURN(std::vector<std::uint8_t> dbf, ports.decompressor->decompress(bytes));
      return map_own_table(dbf, file_stem, columns);
    }
    case FetchShape::kDatasusTable: {
      // Some tables are published zipped beside a CSV and an XML copy: the DBF is read.
      if (!looks_like_zip(bytes)) return map_own_table(bytes, file_stem, columns);
      VANTORA_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> dbf, extract_zip_member(bytes, ".dbf"));
      return map_own_table(dbf, file_stem, columns);
    }
    case FetchShape::kTableNormalising: {
      auto raw = read_dbf_fields(bytes, fields_read_);
      // Web tables arrive in many shapes; one that is not DBF is read as no rows.
      if (!raw.ok() || (*raw)->num_rows() == 0) return empty_batch(schema_, definition_.assembly_failure);
      return one_batch(normalise_table(**raw, file_stem));
    }
    case FetchShape::kJsonRecords: {
      // A service's answer that is not its documented document (an error page, a cut-off
      // body) is a decoding error, never an empty result that would read as "no data".
      VANTORA_ASSIGN_OR_RETURN(auto raw, read_json_records(bytes, std::string(definition_.records_path)));
      return one_batch(normalise_table(*raw, file_stem));
    }
    case FetchShape::kCsvTable: {
      VANTORA_ASSIGN_OR_RETURN(auto raw, read_csv_table(bytes, definition_.delimiter));
      return one_batch(normalise_table(*raw, file_stem));
    }
    case FetchShape::kIbgeAggregates: {
      VANTORA_ASSIGN_OR_RETURN(auto raw, read_ibge_aggregates(bytes));
      return one_batch(normalise_table(*raw, file_stem));
    }
    case FetchShape::kClimateGrid:
      // Breaks out to the mapping-unavailable error below; can_read already refuses this shape
      // before any download.
      break;
  }
  return CoreError::analytical_transform(mapping_unavailable_message(definition_.metadata.id));
}

asio::awaitable<Result<Batches>> MappedSource::fetch(FetchParams params, EnginePorts ports) const {
  // Each check fails before any download; the location may also fail its own request check.
  VANTORA_CO_RETURN_IF_ERROR(can_read());
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  // Refused before the download: no byte of the file could serve the request.
  VANTORA_CO_RETURN_IF_ERROR(serves(params.columns));
  // A missing transport is a request error, raised only after the request was found servable.
  if (ports.transport == nullptr) co_return CoreError::validation(std::string(kNoTransport));
  if (!reads_datasus_table()) {
    Result<Bytes> bytes = co_await ports.transport->fetch(*location);
    if (!bytes.ok()) co_return std::move(bytes).error();
    // Non-DATASUS shapes are downloaded whole. The file stem comes from the location, so a path
    // ending in DORR2022.dbc gives DORR2022.
    co_return normalise_records(*bytes, ports, file_stem_of(*location), params.columns);
  }
  // Decoded as it downloads; the runs of records are joined into the one batch.
  arrow::RecordBatchVector runs;
  const std::string stem(file_stem_of(*location));
  // The sink captures runs by reference, which stays valid because read_location is awaited before
  // runs is used again.
  Status read = co_await read_location(std::move(location).value(), std::move(ports), stem,
                                       std::move(params.columns), [&](std::shared_ptr<arrow::RecordBatch> run) {
                                         runs.push_back(std::move(run));
                                         return ok_status();
                                       });
  if (!read.ok()) co_return std::move(read).error();
  // Zero runs give an empty batch and several give one joined batch, so this branch always yields
  // a single batch.
  co_return joined_runs(std::move(runs), schema_, definition_.assembly_failure);
}

asio::awaitable<Status> MappedSource::fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const {
  // The same checks as fetch, but batches reach the sink as they are decoded instead of being
  // joined.
  VANTORA_CO_RETURN_IF_ERROR(can_read());
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  VANTORA_CO_RETURN_IF_ERROR(serves(params.columns));
  if (ports.transport == nullptr) co_return CoreError::validation(std::string(kNoTransport));
  // The stem is taken before the location is moved into read_location.
  const std::string stem(file_stem_of(*location));
  co_return co_await read_location(std::move(location).value(), std::move(ports), stem, std::move(params.columns),
                                   std::move(sink));
}

asio::awaitable<Status> MappedSource::read_location(std::string location, EnginePorts ports, std::string file_stem,
                                                    RecordColumns columns, BatchSink sink) const {
  // Checked here too, so a direct call is refused before any download.
  VANTORA_CO_RETURN_IF_ERROR(serves(columns));
  // A zipped table keeps its directory at the end: it is read once whole.
  if (!reads_datasus_table() || ends_with_ignoring_ascii_case(location, ".zip")) {
    // Those go to the base, which downloads the whole file and decodes it with normalise_records.
    co_return co_await DataSource::read_location(std::move(location), std::move(ports), std::move(file_stem),
                                                 std::move(columns), std::move(sink));
  }
  if (ports.transport == nullptr) co_return CoreError::validation(std::string(kNoTransport));
  // A named variable, not a temporary of the co_await expression: GCC 12 destroys such
  // temporaries twice when they own memory.
  StreamedTable table = streamed_table(std::move(file_stem), std::move(columns));
  // kDatasusFile downloads are compressed, while kDatasusTable ones are plain DBF, matching how
  // normalise_records treats the two shapes.
  const bool compressed = definition_.shape == FetchShape::kDatasusFile;
  co_return co_await stream_location(*ports.transport, std::move(location), compressed, std::move(table),
                                     std::move(sink));
}

}  // namespace vantora
