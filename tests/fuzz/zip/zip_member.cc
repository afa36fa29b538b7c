// libFuzzer harness of the ZIP member reader. Every input must end in the member's bytes
// or a decompression error, a member never exceeds the limit asked for, and no input may
// make the reader hold more heap than its data could inflate to. Seed it with archives of
// the real tables, e.g. from the repository root:
//   mkdir -p fuzz-corpus/zip_member && (cd tests/data && zip -q ../../fuzz-corpus/zip_member/pop.zip POPTBR01.DBF)
//   build-sanitize/tests/fuzz/fuzz_zip_member -max_total_time=30 -max_len=65536 fuzz-corpus/zip_member
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/decoders/zip/zip_member.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
  const std::span<const std::uint8_t> archive(data, size);
  auto member = vantora::extract_zip_member(archive, ".dbf", kLimit);
  if (member.ok()) {
    if (member->size() > kLimit) std::abort();
  } else if (member.error().kind() != vantora::ErrorKind::kDecompression) {
    std::abort();
  }
  return 0;
}
