// Catalogue files are read from disk, where anything may have been left: parsing must
// answer every input with a catalogue or an error, and a parsed catalogue must survive
// being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/infrastructure/storage/hive_parquet_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto catalog = vantora::parse_catalog(text);
  if (!catalog.ok()) return 0;
  const auto again = vantora::parse_catalog(vantora::serialize_catalog(*catalog));
  if (!again.ok() || !(*again == *catalog)) std::abort();
  return 0;
}
