// libFuzzer harness of the streaming explode: the container fed in pieces of a size
// the input chooses must give exactly what the whole decompressor gives for the same
// bytes (the same image, or an error of the same kind), whatever the piece size, and
// never hand more than that image to its sink.
//   build-sanitize/tests/fuzz/fuzz_dbc_stream -max_total_time=30 corpus tests/data
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/decoders/dcl/dbc_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the piece size (1 to 256 bytes, or 4096 when it is 0).
  const std::size_t piece = data[0] == 0 ? 4096 : data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  static const vantora::DbcDecompressor decompressor;
  const vantora::Result<std::vector<std::uint8_t>> whole = decompressor.decompress(input);

  std::vector<std::uint8_t> image;
  vantora::DbcStream stream([&](std::span<const std::uint8_t> bytes) {
    image.insert(image.end(), bytes.begin(), bytes.end());
    return vantora::ok_status();
  });
  vantora::Status streamed = vantora::ok_status();
  for (std::size_t at = 0; at < input.size() && streamed.ok(); at += piece) {
    streamed = stream.feed(input.subspan(at, std::min(piece, input.size() - at)));
  }
  if (streamed.ok()) streamed = stream.finish();

  if (whole.ok() != streamed.ok()) __builtin_trap();
  if (whole.ok() && image != *whole) __builtin_trap();
  if (!streamed.ok() && streamed.error().kind() != vantora::ErrorKind::kDecompression) __builtin_trap();
  return 0;
}
