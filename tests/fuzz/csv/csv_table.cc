// libFuzzer harness for the CSV decoder: any text gives a valid batch of text columns or a
// tabular decoding error, with either delimiter.
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoders/csv/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (char delimiter : {',', ';'}) {
    auto result = vantora::read_csv_table(std::span<const std::uint8_t>(data, size), delimiter);
    if (!result.ok()) {
      if (result.error().kind() != vantora::ErrorKind::kTabularDecoding) __builtin_trap();
      continue;
    }
    if (!(*result)->ValidateFull().ok()) __builtin_trap();
    for (const auto& field : (*result)->schema()->fields()) {
      if (field->type()->id() != arrow::Type::STRING) __builtin_trap();
    }
  }
  return 0;
}
