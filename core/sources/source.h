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
  // Conditions on the raw records of a DATASUS file, tested as it is read (record_filter.h).
  RecordConditions where;
};

// Services handed to every fetch. Sources keep none of them once the fetch completes.
struct EnginePorts {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<const Decompressor> decompressor;
  std::shared_ptr<MemoryCache> memory_cache;
  std::shared_ptr<StateStore> state_store;
};

using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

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
};

}  // namespace vantora
