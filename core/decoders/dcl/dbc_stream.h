// The `.dbc` explode fed piece by piece: container bytes in as they arrive, the
// DBF image out as it is decoded, so neither the whole container nor the whole
// image is ever held.
//
// Contract: the pieces handed to the sink, joined, are exactly what
// DbcDecompressor::decompress returns for the joined input, and the sink sees
// them in order as soon as they are decoded. Memory stays at the pending input
// tail (under 8 bytes), a 4096-byte history and what one piece decodes to.
//
// Errors are those of dbc_decompressor.h, with the same details. A failure the
// whole explode finds before decoding but that depends on the total size (a
// truncated container, the records a stream of that size could hold) is found
// here at finish(); a failure inside the stream is found when the piece that
// holds it arrives. The checksum and the declared records are checked at
// finish(), so a consumer must not take the data as good before finish() succeeds.
// After a failure every later call returns that failure; the sink's own failure
// ends the stream the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/decoders/dcl/crc32.h"
#include "core/domain/error.h"

namespace vantora {

namespace dcl_internal {
struct ExplodeCursor;
}

// Receives each decoded piece of the DBF image; the bytes are valid during the call.
using ImageSink = std::function<Status(std::span<const std::uint8_t>)>;

class DbcStream {
 public:
  explicit DbcStream(ImageSink sink);
  ~DbcStream();
  DbcStream(DbcStream&&) noexcept;
  DbcStream& operator=(DbcStream&&) noexcept;

  // The next bytes of the container.
  Status feed(std::span<const std::uint8_t> bytes);
  // The container has ended: decodes what remains and checks its integrity.
  Status finish();

 private:
  enum class Phase { kHeader, kBody, kDone };

  Status take_header();
  Status explode(std::span<const std::uint8_t> input, bool last);
  Status fail(CoreError error);

  ImageSink sink_;
  Phase phase_ = Phase::kHeader;
  std::optional<CoreError> failure_;
  std::uint64_t total_in_ = 0;
  std::size_t header_size_ = 0;
  std::uint32_t stored_checksum_ = 0;
  std::uint64_t declared_bytes_ = 0;
  std::uint64_t declared_count_ = 0;
  std::uint64_t declared_length_ = 0;
  std::vector<std::uint8_t> pending_;  // input not yet decoded
  std::vector<std::uint8_t> window_;   // decoded bytes: the history, then the new ones
  std::size_t used_ = 0;
  std::uint64_t decoded_ = 0;
  Crc32 checksum_;
  std::unique_ptr<dcl_internal::ExplodeCursor> cursor_;
};

}  // namespace vantora
