// libFuzzer harness for the JSON records decoder: any document gives a valid batch or a
// tabular decoding error, under both record paths the web sources use.
#include <arrow/record_batch.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoders/json/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* path : {"", "/value"}) {
    auto result = vantora::read_json_records(std::span<const std::uint8_t>(data, size), path);
    if (!result.ok()) {
      if (result.error().kind() != vantora::ErrorKind::kTabularDecoding) __builtin_trap();
      continue;
    }
    if (!(*result)->ValidateFull().ok()) __builtin_trap();
  }
  return 0;
}
