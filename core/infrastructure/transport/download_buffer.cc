#include "core/infrastructure/transport/download_buffer.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantora {

namespace {

// Bytes moved between two releases of old pages while the buffer grows.
constexpr std::size_t kMoveBlock = 1024 * 1024;
// Memory mapped in ahead of the reads, in one system call per step.
constexpr std::size_t kPopulateStep = 4 * 1024 * 1024;

std::uintptr_t page_size() {
#if defined(__linux__)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
#else
  return 4096;
#endif
}

// Returns the whole pages inside [begin, end) to the system. Their content
// becomes zero, which is harmless: the bytes were already moved elsewhere and
// the block is freed right after. Returns where the next release may start.
std::uint8_t* release_pages(std::uint8_t* begin, std::uint8_t* end) {
#if defined(__linux__)
  const std::uintptr_t page = page_size();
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

// Maps in the pages of [begin, end) at once. Touching fresh memory page by page
// costs one fault per 4 KiB, which on virtual machines is most of the time spent
// receiving a large file. Content is unchanged; without kernel support
// (before Linux 5.14) this does nothing and the pages fault in as they are written.
void populate(std::uint8_t* begin, std::uint8_t* end) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = page_size();
  const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

std::string out_of_memory_message(std::size_t received) {
  return "Memória insuficiente para receber o arquivo FTP (" + std::to_string(received) +
         " bytes recebidos)";
}

}  // namespace

Result<std::span<std::uint8_t>> DownloadBuffer::prepare() {
  if (bytes_.capacity() == size_) {
    try {
      grow();
    } catch (const std::bad_alloc&) {
      return CoreError::transport_client(out_of_memory_message(size_));
    } catch (const std::length_error&) {
      return CoreError::transport_client(out_of_memory_message(size_));
    }
  }
  const std::size_t count = std::min(kMaxRead, bytes_.capacity() - size_);
  if (size_ + count > populated_) {
    const std::size_t until = std::min(bytes_.capacity(), std::max(size_ + count, populated_ + kPopulateStep));
    populate(bytes_.data() + populated_, bytes_.data() + until);
    populated_ = until;
  }
  bytes_.resize(size_ + count);
  return std::span<std::uint8_t>(bytes_.data() + size_, count);
}

void DownloadBuffer::commit(std::size_t count) {
  size_ += std::min(count, bytes_.size() - size_);
  bytes_.resize(size_);
}

Bytes DownloadBuffer::take() {
  bytes_.resize(size_);
  size_ = 0;
  populated_ = 0;
  return std::exchange(bytes_, Bytes());
}

void DownloadBuffer::grow() {
  std::size_t wanted = max_bytes_ + 1;
  if (bytes_.capacity() == 0) {
    wanted = std::max(kInitialCapacity, expected_ < max_bytes_ ? expected_ + 1 : max_bytes_ + 1);
  } else if (bytes_.capacity() <= max_bytes_ / kGrowth) {
    wanted = bytes_.capacity() * kGrowth;
  }
  const std::size_t capacity = std::min(wanted, max_bytes_ + 1);
  Bytes next;
  next.reserve(capacity);
  std::uint8_t* old = bytes_.data();
  std::uint8_t* released = old;
  populate(next.data(), next.data() + size_);
  for (std::size_t moved = 0; moved < size_;) {
    const std::size_t count = std::min(kMoveBlock, size_ - moved);
    next.insert(next.end(), old + moved, old + moved + count);
    moved += count;
    released = release_pages(released, old + moved);
  }
  bytes_ = std::move(next);
  populated_ = size_;
}

}  // namespace vantora
