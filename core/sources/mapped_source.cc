#include "core/sources/mapped_source.h"

#include <utility>

#include "core/decoders/dbf/reader.h"

namespace vantora {

std::vector<std::string> DataSource::mirror_urls(const FetchParams&) const { return {}; }

std::string mapping_unavailable_message(std::string_view source_id) {
  return "Mapeamento canônico da fonte '" + std::string(source_id) +
         "' ainda não está disponível nesta versão do motor";
}

namespace {

constexpr std::string_view kNoTransport = "EnginePorts sem transporte para download";
constexpr std::string_view kNoDecompressor = "EnginePorts sem descompressor para arquivos .dbc";

Result<Batches> one_batch(Result<std::shared_ptr<arrow::RecordBatch>> batch) {
  if (!batch.ok()) return std::move(batch).error();
  return Batches{std::move(batch).value()};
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
      fields_read_(fields_read_by(definition.columns)) {}

Result<std::string> MappedSource::primary_url(const FetchParams& params) const {
  return definition_.primary_url(params);
}

std::vector<std::string> MappedSource::mirror_urls(const FetchParams& params) const {
  if (definition_.mirror_urls == nullptr) return {};
  return definition_.mirror_urls(params);
}

std::string_view file_stem_of(std::string_view location) {
  std::string_view name = location.substr(location.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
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
        VANTORA_ASSIGN_OR_RETURN(raw, read_dbf_fields(dbf, fields_read_));
      }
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

asio::awaitable<Result<Batches>> MappedSource::fetch(FetchParams params, EnginePorts ports) const {
  // Until its conversion table is written, a source refuses plainly instead of
  // downloading a file it cannot read.
  const bool needs_mapping = definition_.shape != FetchShape::kPlaceholder;
  if (definition_.shape == FetchShape::kClimateGrid || (needs_mapping && !is_complete(definition_.columns))) {
    co_return CoreError::analytical_transform(mapping_unavailable_message(definition_.metadata.id));
  }
  if (ports.transport == nullptr) {
    co_return CoreError::validation(std::string(kNoTransport));
  }
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  Result<Bytes> bytes = co_await ports.transport->fetch(*location);
  if (!bytes.ok()) co_return std::move(bytes).error();
  co_return normalise_download(*bytes, ports, file_stem_of(*location));
}

}  // namespace vantora
