// libFuzzer harness of the `.dbc` decompressor. Every input must end in an
// image or a decompression error, the table-driven path must agree with the
// bit-by-bit one on both, and neither may hold more heap than the input can
// back: the DCL format bounds what a stream decodes to (kDclMaxExpansion bytes
// per byte), whatever record count the header claims. Seed it with the real
// files of tests/data; a short run, from the repository root:
//   mkdir -p fuzz-corpus/dcl_decompress
//   build-fuzz/tests/fuzz/fuzz_dcl_decompress -max_total_time=30 -max_len=8192 -timeout=10 \
//       fuzz-corpus/dcl_decompress tests/data
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/decoders/dcl/dbc_decompressor_internal.h"

namespace {

const vantora::DclTables& tables() {
  static const vantora::DclTables built = [] {
    vantora::DclCodeLists lists = vantora::dcl_code_lists();
    return vantora::DclTables{*vantora::build_huffman_table(lists.literal), *vantora::build_huffman_table(lists.length),
                              *vantora::build_huffman_table(lists.distance)};
  }();
  return built;
}

// Heap bytes held at the peak since the last reset, from the sanitizer
// allocator's hooks (blocks freed that were taken before the reset only lower it).
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void on_malloc(const volatile void*, std::size_t size) {
  std::int64_t now = held.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void on_free(const volatile void* block) {
  held.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block))));
}

std::int64_t peak_of(auto&& decode) {
  held = 0;
  peak = 0;
  decode();
  return peak.load();
}

// Room for an image of the largest possible decode, twice over while it grows,
// and a little more for the fixed-size state.
std::int64_t heap_bound(std::size_t input_size) {
  return static_cast<std::int64_t>(3 * (vantora::kDclMaxExpansion + 1) * input_size + 64 * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantora::dcl_internal::DecodePath;
  std::span<const std::uint8_t> input(data, size);
  static const vantora::DbcDecompressor decompressor;
  vantora::Result<std::vector<std::uint8_t>> fast{vantora::CoreError::decompression("")};
  vantora::Result<std::vector<std::uint8_t>> careful{vantora::CoreError::decompression("")};
  const std::int64_t fast_peak = peak_of([&] { fast = decompressor.decompress(input); });
  const std::int64_t careful_peak =
      peak_of([&] { careful = vantora::dcl_internal::decompress_with(tables(), input, DecodePath::kBitByBit); });
  if (std::max(fast_peak, careful_peak) > heap_bound(size)) {
    __builtin_trap();
  }
  if (fast.ok() != careful.ok()) {
    __builtin_trap();
  }
  if (fast.ok()) {
    if (*fast != *careful || fast->size() < (data[8] | (std::size_t{data[9]} << 8))) {
      __builtin_trap();
    }
  } else if (!(fast.error() == careful.error()) || fast.error().kind() != vantora::ErrorKind::kDecompression) {
    __builtin_trap();
  }
  return 0;
}
