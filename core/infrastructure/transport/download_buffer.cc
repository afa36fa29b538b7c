#include "core/infrastructure/transport/download_buffer.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantora {

namespace {

// Bytes moved between two releases of old pages while the buffer grows.
constexpr std::size_t kMoveBlock = 1024 * 1024;

// Returns the whole pages inside [begin, end) to the system. Their content
// becomes zero, which is harmless: the bytes were already moved elsewhere and
// the block is freed right after. Returns where the next release may start.
std::uint8_t* release_pages(std::uint8_t* begin, std::uint8_t* end) {
#if defined(__linux__)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
  }
#else
  (void)end;
#endif
  return begin;
}

// Asks for huge pages on a large block about to be filled: a page fault then
// maps 2 MiB instead of 4 KiB, which matters when a file of hundreds of
// megabytes arrives at memory speed.
void prefer_huge_pages(std::uint8_t* begin, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  if (size < 2 * kHugePage) return;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace

std::span<std::uint8_t> DownloadBuffer::prepare() {
  if (bytes_.capacity() == size_) grow();
  const std::size_t count = std::min(kMaxRead, bytes_.capacity() - size_);
  bytes_.resize(size_ + count);
  return {bytes_.data() + size_, count};
}

void DownloadBuffer::commit(std::size_t count) {
  size_ += std::min(count, bytes_.size() - size_);
  bytes_.resize(size_);
}

Bytes DownloadBuffer::take() {
  bytes_.resize(size_);
  size_ = 0;
  return std::exchange(bytes_, Bytes());
}

void DownloadBuffer::grow() {
  const std::size_t capacity = std::max(kInitialCapacity, bytes_.capacity() * 4);
  Bytes next;
  next.reserve(capacity);
  prefer_huge_pages(next.data(), capacity);
  std::uint8_t* old = bytes_.data();
  std::uint8_t* released = old;
  for (std::size_t moved = 0; moved < size_;) {
    const std::size_t count = std::min(kMoveBlock, size_ - moved);
    next.insert(next.end(), old + moved, old + moved + count);
    moved += count;
    released = release_pages(released, old + moved);
  }
  bytes_ = std::move(next);
}

}  // namespace vantora
