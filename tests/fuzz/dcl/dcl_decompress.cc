// libFuzzer harness of the `.dbc` decompressor. Every input must end in an
// image or a decompression error, and the table-driven path must agree with
// the bit-by-bit one on both. Seed it with the real files of tests/data; a
// short run, from the repository root:
//   mkdir -p fuzz-corpus/dcl_decompress
//   build-fuzz/tests/fuzz/fuzz_dcl_decompress -max_total_time=30 -max_len=8192 -timeout=10 \
//       fuzz-corpus/dcl_decompress tests/data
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantora::dcl_internal::DecodePath;
  std::span<const std::uint8_t> input(data, size);
  static const vantora::DbcDecompressor decompressor;
  auto fast = decompressor.decompress(input);
  auto careful = vantora::dcl_internal::decompress_with(tables(), input, DecodePath::kBitByBit);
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
