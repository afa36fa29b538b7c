// The growing in-memory buffer a download is read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/domain/error.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

// Receives a file of unknown size straight into the vector that is finally
// returned, so the bytes are never copied once more at the end.
//
// Capacity grows fourfold when full, so that a large file is moved few times
// (a third of its size in all). While the bytes move to the larger block, the
// pages of the old block already copied are handed back to the system, so
// resident memory stays near the file size instead of reaching old + new at each
// growth. Capacity beyond the received bytes is mapped in only shortly before it
// is written, so the rest costs address space, not memory.
//
// Capacity never exceeds `max_bytes` + 1: one byte beyond the most a file may have
// shows the overrun without holding more, and prepare() is not called again after
// it. When the system has no memory for the next growth, prepare() says so as a
// transport client error instead of throwing.
//
// When the size is known beforehand (`expected`), the first block holds it and one
// byte more, so a file of that size is never moved and its end is seen without a
// growth.
class DownloadBuffer {
 public:
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1) - 1;

  explicit DownloadBuffer(std::size_t max_bytes = kUnlimited, std::size_t expected = 0)
      : max_bytes_(max_bytes), expected_(expected) {}

  // Space for the next read: at least one byte, at most kMaxRead bytes, and never
  // more than one byte beyond `max_bytes`.
  Result<std::span<std::uint8_t>> prepare();
  // Keeps the first `count` bytes of the space returned by the last prepare().
  void commit(std::size_t count);

  std::size_t size() const noexcept { return size_; }
  // The received bytes; the buffer is left empty.
  Bytes take();

  static constexpr std::size_t kInitialCapacity = 256 * 1024;
  static constexpr std::size_t kMaxRead = 256 * 1024;
  static constexpr std::size_t kGrowth = 4;

 private:
  void grow();

  std::size_t max_bytes_;
  std::size_t expected_;
  Bytes bytes_;
  std::size_t size_ = 0;
  // Bytes from the start of the block known to be mapped in.
  std::size_t populated_ = 0;
};

}  // namespace vantora
