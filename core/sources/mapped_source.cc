#include "core/sources/mapped_source.h"

#include <algorithm>
#include <utility>

#include "core/decoders/dbf/reader.h"
#include "core/sources/location.h"
#include "core/sources/streamed_download.h"

namespace vantora {

std::vector<std::string> DataSource::mirror_urls(const FetchParams&) const { return {}; }

asio::awaitable<Status> DataSource::fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const {
  Result<Batches> batches = co_await fetch(std::move(params), std::move(ports));
  if (!batches.ok()) co_return std::move(batches).error();
  for (auto& batch : *batches) {
    Status taken = sink(std::move(batch));
    if (!taken.ok()) co_return taken;
  }
  co_return ok_status();
}

Result<Batches> DataSource::normalise_download(std::span<const std::uint8_t>, const EnginePorts&,
                                               std::string_view) const {
  return CoreError::analytical_transform("A fonte '" + std::string(metadata().id) +
                                         "' lê apenas os arquivos que ela mesma baixa");
}

std::string where_unsupported_message(std::string_view source_id) {
  return "where= filtra apenas arquivos .dbc do DATASUS; a fonte '" + std::string(source_id) + "' não os publica";
}

std::string mapping_unavailable_message(std::string_view source_id) {
  return "Mapeamento canônico da fonte '" + std::string(source_id) +
         "' ainda não está disponível nesta versão do motor";
}

std::string foreign_file_message(std::string_view source_id, std::span<const std::string> identifying_fields) {
  std::string message = "O arquivo baixado não pertence à fonte '" + std::string(source_id) +
                        "': a tabela DBF não tem nenhum dos campos ";
  for (std::size_t i = 0; i < identifying_fields.size(); ++i) {
    if (i > 0) message += ", ";
    message += identifying_fields[i];
  }
  return message;
}

namespace {

constexpr std::string_view kNoTransport = "EnginePorts sem transporte para download";
constexpr std::string_view kNoDecompressor = "EnginePorts sem descompressor para arquivos .dbc";

Result<Batches> one_batch(Result<std::shared_ptr<arrow::RecordBatch>> batch) {
  if (!batch.ok()) return std::move(batch).error();
  return Batches{std::move(batch).value()};
}

// True when the table has one of `identifying` (or nothing is named to look for).
bool is_own_file(const DbfHeader& header, std::span<const std::string> identifying) {
  if (identifying.empty()) return true;
  return std::any_of(header.fields.begin(), header.fields.end(), [&](const DbfField& field) {
    return std::find(identifying.begin(), identifying.end(), field.name) != identifying.end();
  });
}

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
  if (identifying_fields_.empty()) identifying_fields_ = fields_read_;
}

Result<std::string> MappedSource::primary_url(const FetchParams& params) const {
  return definition_.primary_url(params);
}

std::vector<std::string> MappedSource::mirror_urls(const FetchParams& params) const {
  if (definition_.mirror_urls == nullptr) return {};
  return definition_.mirror_urls(params);
}

Result<std::shared_ptr<arrow::RecordBatch>> MappedSource::read_own_table(std::span<const std::uint8_t> dbf) const {
  VANTORA_ASSIGN_OR_RETURN(const DbfHeader header, read_dbf_header(dbf));
  if (!is_own_file(header, identifying_fields_)) {
    return CoreError::schema_incompatibility(foreign_file_message(definition_.metadata.id, identifying_fields_));
  }
  return read_dbf_fields(dbf, fields_read_);
}

Result<std::shared_ptr<arrow::RecordBatch>> MappedSource::normalise_table(const arrow::RecordBatch& raw,
                                                                          std::string_view file_stem) const {
  return map_columns(definition_.columns, schema_, raw, definition_.assembly_failure, file_stem);
}

Result<Batches> MappedSource::normalise_download(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                                 std::string_view file_stem) const {
  switch (definition_.shape) {
    case FetchShape::kPlaceholder:
      return empty_batch(schema_, definition_.assembly_failure);
    case FetchShape::kDatasusFile: {
      if (ports.decompressor == nullptr) {
        return CoreError::validation(std::string(kNoDecompressor));
      }
      std::shared_ptr<arrow::RecordBatch> raw;
      {
        // The DBF image goes as soon as it is decoded, so it never coexists with the
        // canonical columns; of its fields only those the mapping reads are decoded.
        VANTORA_ASSIGN_OR_RETURN(std::vector<std::uint8_t> dbf, ports.decompressor->decompress(bytes));
        VANTORA_ASSIGN_OR_RETURN(raw, read_own_table(dbf));
      }
      return one_batch(normalise_table(*raw, file_stem));
    }
    case FetchShape::kDatasusTable: {
      VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> raw, read_own_table(bytes));
      return one_batch(normalise_table(*raw, file_stem));
    }
    case FetchShape::kTableNormalising: {
      auto raw = read_dbf_fields(bytes, fields_read_);
      // Web tables arrive in many shapes; one that is not DBF is read as no rows.
      if (!raw.ok() || (*raw)->num_rows() == 0) return empty_batch(schema_, definition_.assembly_failure);
      return one_batch(normalise_table(**raw, file_stem));
    }
    case FetchShape::kClimateGrid:
      break;
  }
  return CoreError::analytical_transform(mapping_unavailable_message(definition_.metadata.id));
}

Status MappedSource::can_fetch(const FetchParams& params, const EnginePorts& ports) const {
  // Until its conversion table is written, a source refuses plainly instead of
  // downloading a file it cannot read.
  const bool needs_mapping = definition_.shape != FetchShape::kPlaceholder;
  if (definition_.shape == FetchShape::kClimateGrid || (needs_mapping && !is_complete(definition_.columns))) {
    return CoreError::analytical_transform(mapping_unavailable_message(definition_.metadata.id));
  }
  if (ports.transport == nullptr) return CoreError::validation(std::string(kNoTransport));
  if (!params.where.empty() && definition_.shape != FetchShape::kDatasusFile) {
    return CoreError::validation(where_unsupported_message(definition_.metadata.id));
  }
  return ok_status();
}

asio::awaitable<Result<Batches>> MappedSource::fetch(FetchParams params, EnginePorts ports) const {
  if (Status servable = can_fetch(params, ports); !servable.ok()) co_return std::move(servable).error();
  if (definition_.shape == FetchShape::kDatasusFile) {
    // Decoded as it downloads; the runs of records are joined into the one batch.
    arrow::RecordBatchVector runs;
    Status streamed = co_await fetch_stream(std::move(params), std::move(ports),
                                            [&](std::shared_ptr<arrow::RecordBatch> run) {
                                              runs.push_back(std::move(run));
                                              return ok_status();
                                            });
    if (!streamed.ok()) co_return std::move(streamed).error();
    if (runs.size() == 1) co_return Batches{std::move(runs.front())};
    auto joined = arrow::ConcatenateRecordBatches(runs);
    if (!joined.ok()) {
      const AssemblyFailure& failure = definition_.assembly_failure;
      co_return CoreError(failure.kind, std::string(failure.message_prefix) + joined.status().ToString());
    }
    co_return Batches{std::move(joined).ValueUnsafe()};
  }
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  Result<Bytes> bytes = co_await ports.transport->fetch(*location);
  if (!bytes.ok()) co_return std::move(bytes).error();
  co_return normalise_download(*bytes, ports, file_stem_of(*location));
}

asio::awaitable<Status> MappedSource::fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const {
  if (Status servable = can_fetch(params, ports); !servable.ok()) co_return servable;
  if (definition_.shape != FetchShape::kDatasusFile) co_return co_await DataSource::fetch_stream(params, ports, sink);
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  const std::string stem(file_stem_of(*location));
  StreamedTable table{
      .wanted = fields_read_,
      .where = std::move(params.where),
      .check_header = [this](const DbfHeader& header) -> Status {
        if (is_own_file(header, identifying_fields_)) return ok_status();
        return CoreError::schema_incompatibility(foreign_file_message(definition_.metadata.id, identifying_fields_));
      },
      .normalise = [this, stem](const arrow::RecordBatch& raw) { return normalise_table(raw, stem); },
  };
  co_return co_await stream_dbc(*ports.transport, *location, std::move(table), std::move(sink));
}

}  // namespace vantora
