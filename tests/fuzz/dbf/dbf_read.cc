// libFuzzer harness for read_dbf: any input must give a valid batch or an error,
// reading some of the fields must give exactly those columns of the whole batch,
// and the columns may never take more memory than a fixed multiple of the input
// (a header claiming millions of records its bytes do not back is a finding).
// Seeded with cut real tables (tests/fuzz/seeds/dbf_read).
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

namespace {

// A column costs at most 8 bytes of value and a bit of validity per record byte
// (text: 4 bytes of offset and up to 3 of UTF-8), and each buffer rounds up to 64 bytes.
bool within_bound(const arrow::ProxyMemoryPool& pool, std::size_t size) {
  return pool.max_memory() <= static_cast<std::int64_t>(16 * size + 64 * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The system allocator, so AddressSanitizer sees every column buffer; counted
  // through a proxy for the memory bound.
  const std::span<const std::uint8_t> input(data, size);
  arrow::ProxyMemoryPool whole_pool(arrow::system_memory_pool());
  auto result = vantora::read_dbf(input, &whole_pool);
  if (!within_bound(whole_pool, size)) __builtin_trap();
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
  arrow::ProxyMemoryPool projected_pool(arrow::system_memory_pool());
  auto projected = vantora::read_dbf_fields(input, wanted, &projected_pool);
  if (!within_bound(projected_pool, size)) __builtin_trap();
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
