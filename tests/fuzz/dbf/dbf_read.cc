// libFuzzer harness for read_dbf: any input must give a valid batch or an error, and
// reading some of the fields must give exactly those columns of the whole batch.
// Seed it with exploded real tables (see bench/dbf_peers.py --explode-to).
#include <arrow/array.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/status.h>
#include <arrow/type.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/decoders/dbf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The system allocator, so AddressSanitizer sees every column buffer.
  const std::span<const std::uint8_t> input(data, size);
  auto* pool = arrow::system_memory_pool();
  auto result = vantora::read_dbf(input, pool);
  if (!result.ok()) {
    if (result.error().kind() != vantora::ErrorKind::kTabularDecoding) __builtin_trap();
    return 0;
  }
  const arrow::RecordBatch& whole = **result;
  // Offsets, lengths and UTF-8 of every column must hold.
  if (!whole.ValidateFull().ok()) __builtin_trap();

  // Every other field by name (a repeated name brings all its fields).
  std::vector<std::string> wanted;
  for (int i = 0; i < whole.num_columns(); i += 2) wanted.push_back(whole.schema()->field(i)->name());
  auto projected = vantora::read_dbf_fields(input, wanted, pool);
  if (!projected.ok() || (*projected)->num_rows() != whole.num_rows()) __builtin_trap();
  int next = 0;
  for (int i = 0; i < whole.num_columns(); ++i) {
    const auto& name = whole.schema()->field(i)->name();
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    if (next >= (*projected)->num_columns() || !(*projected)->column(next)->Equals(*whole.column(i))) __builtin_trap();
    ++next;
  }
  if (next != (*projected)->num_columns()) __builtin_trap();
  return 0;
}
