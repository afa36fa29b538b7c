// The contract every dataset adapter fulfils, and the records it exchanges with the
// ingestion pipeline: coverage, description, request and the bundle of engine services.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/awaitable.hpp>

#include "core/decoders/dbf/record_filter.h"
#include "core/decoders/dbf/stream_reader.h"
#include "core/decoders/dcl/decompressor.h"
#include "core/domain/error.h"
#include "core/infrastructure/transport/transport.h"
#include "core/sources/record_columns.h"

namespace vantora {

class MemoryCache;
class StateStore;

// Coverage of a dataset or of a request. The tag values are fixed (1 is unused).
struct SourceScope {
  enum class Tag : std::uint8_t { kCountry = 0, kRegion = 2, kGlobal = 3 };

  Tag tag = Tag::kCountry;
  // ISO 3166-1 alpha-3 code for kCountry, aggregate code for kRegion, empty for kGlobal.
  std::string code;

  static SourceScope country(std::string iso3) { return {Tag::kCountry, std::move(iso3)}; }
  static SourceScope region(std::string aggregate) { return {Tag::kRegion, std::move(aggregate)}; }
  static SourceScope global() { return {Tag::kGlobal, {}}; }

  bool operator==(const SourceScope&) const = default;
};

struct SourceMetadata {
  SourceScope scope;
  std::string_view id;
  std::string_view display_name;
  std::string_view publisher;
  std::string_view periodicity;
  std::string_view spatial_granularity;
  std::uint16_t first_year = 0;
  std::uint16_t last_year = 0;
  // 0 morbidity and notifiable events, 1 vital events and immunisation, 2 population and
  // living conditions, 3 environment and climate, 4 health services and municipal structure,
  // 5 medicine procurement, 6 global indicators and burden of disease.
  std::uint8_t category = 0;
  // False for a source that is catalogued but whose service the engine does not read yet:
  // its fetch refuses before any I/O.
  bool available = true;
};

// The request as sources see it.
struct FetchParams {
  SourceScope scope = SourceScope::country("BRA");
  // Federative unit or country code as the caller wrote it; absent means the whole country.
  std::optional<std::string> jurisdiction;
  // Source-specific options: "disease", "sub_system", "type", "exam_type", "indicator".
  std::map<std::string, std::string, std::less<>> extra_filters;
  std::optional<std::uint8_t> month;
  std::uint16_t year = 0;
  // The raw fields and labels asked for beside the canonical columns (DATASUS files).
  RecordColumns columns;
};

// Services handed to every fetch. Sources keep none of them once the fetch completes.
struct EnginePorts {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<const Decompressor> decompressor;
  std::shared_ptr<MemoryCache> memory_cache;
  std::shared_ptr<StateStore> state_store;
};

using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

class DataSource;
// Whether a fetch from `source` can return data in this version of the engine.
bool is_available(const DataSource& source);
// The refusal of a source that is not: "A fonte '{source_id}' ainda não está disponível
// nesta versão do motor".
std::string source_unavailable_message(std::string_view source_id);

// One public dataset. Adapters are immutable and safe to share between threads.
class DataSource {
 public:
  virtual ~DataSource() = default;

  virtual SourceMetadata metadata() const = 0;
  // The canonical schema; every batch that fetch yields has exactly this schema.
  virtual std::shared_ptr<arrow::Schema> schema() const = 0;
  virtual Result<std::string> primary_url(const FetchParams& params) const = 0;
  // Downloads the primary location through the transport and normalises it into the
  // canonical schema. Arguments are taken by value: the operation outlives the call.
  virtual asio::awaitable<Result<Batches>> fetch(FetchParams params, EnginePorts ports) const = 0;
  // The canonical batches handed to `sink` as they are produced, so a large file is
  // never held whole. By default: fetch, then each of its batches in turn.
  virtual asio::awaitable<Status> fetch_stream(FetchParams params, EnginePorts ports, BatchSink sink) const;
  // Downloads `location` through ports.transport and reads it as normalise_records reads
  // the same bytes, handing each run of rows to `sink` as soon as it is decoded: a source
  // that reads DATASUS tables decodes them while they arrive and never holds them whole.
  // A failure of the download keeps the transport's error and cause. By default: the
  // whole download, normalise_records, then each batch.
  virtual asio::awaitable<Status> read_location(std::string location, EnginePorts ports, std::string file_stem,
                                                RecordColumns columns, BatchSink sink) const;
  // Alternative locations, in the order they are to be tried.
  virtual std::vector<std::string> mirror_urls(const FetchParams& params) const;
  // The steps of fetch after the download, for bytes downloaded from any of the source's
  // locations, a mirror's included: the canonical batches out, exactly as fetch would
  // yield them for the same bytes. A file that is recognisably another dataset's is
  // refused with a schema incompatibility error. By default an analytical
  // transformation error: the source reads only what its own fetch downloads.
  // `file_stem` is the downloaded file's name without directory and extension (empty when
  // unknown): generated identifiers and file-named values take it.
  virtual Result<Batches> normalise_download(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                             std::string_view file_stem = {}) const;
  // The same with the raw fields and labels `columns` asks for. By default the canonical
  // batches when nothing beyond them is asked, else a validation error: only sources
  // that read a DBF table have raw fields.
  virtual Result<Batches> normalise_records(std::span<const std::uint8_t> bytes, const EnginePorts& ports,
                                            std::string_view file_stem, const RecordColumns& columns) const;
};

}  // namespace vantora
