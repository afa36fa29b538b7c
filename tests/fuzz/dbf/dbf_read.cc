// libFuzzer harness for read_dbf: any input must give a valid batch or an error.
// Seed it with exploded real tables (see bench/dbf_peers.py --explode-to).
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/status.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoders/dbf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The system allocator, so AddressSanitizer sees every column buffer.
  auto result = vantora::read_dbf(std::span<const std::uint8_t>(data, size), arrow::system_memory_pool());
  if (result.ok()) {
    // Offsets, lengths and UTF-8 of every column must hold.
    if (!(*result)->ValidateFull().ok()) __builtin_trap();
  } else if (result.error().kind() != vantora::ErrorKind::kTabularDecoding) {
    __builtin_trap();
  }
  return 0;
}
