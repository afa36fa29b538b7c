// Arbitrary downloaded bytes handed to every web source: each gives exactly one valid
// batch of its schema (for DBF-shaped sources, one row per decoded record, none when the
// bytes are not a DBF table) or, for JSON and CSV services, a tabular decoding error.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <arrow/record_batch.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"

namespace {

const std::vector<std::shared_ptr<const vantora::MappedSource>>& web_sources() {
  static const auto sources = [] {
    std::vector<std::shared_ptr<const vantora::MappedSource>> out;
    for (const auto& make :
         {vantora::make_censo_source, vantora::make_pnad_source, vantora::make_cadunico_source,
          vantora::make_inmet_source, vantora::make_bdqueimadas_source, vantora::make_sisagua_source,
          vantora::make_who_gho_source, vantora::make_ihme_gbd_source, vantora::make_worldpop_source,
          vantora::make_paho_plisa_source}) {
      out.push_back(std::dynamic_pointer_cast<const vantora::MappedSource>(make()));
    }
    return out;
  }();
  return sources;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto raw = vantora::read_dbf(bytes);
  const std::int64_t rows = raw.ok() ? (*raw)->num_rows() : 0;
  for (const auto& source : web_sources()) {
    auto batches = source->normalise_download(bytes, vantora::EnginePorts{});
    // A payload that is not the service's format is a decoding error, never a crash.
    if (!batches.ok()) {
      if (batches.error().kind() != vantora::ErrorKind::kTabularDecoding) std::abort();
      continue;
    }
    if (batches->size() != 1) std::abort();
    const auto& batch = *batches->front();
    // DBF tables give one row per decoded record; JSON and CSV answers their own rows.
    const bool dbf_shaped = source->shape() == vantora::FetchShape::kTableNormalising;
    if ((dbf_shaped && batch.num_rows() != rows) || !batch.schema()->Equals(*source->schema()) ||
        !batch.ValidateFull().ok()) {
      std::abort();
    }
  }
  return 0;
}
