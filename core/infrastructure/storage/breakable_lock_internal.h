// A readers-writer lock that remembers a write that ended abnormally.
//
// A writer that throws while holding the lock may have left the guarded data half
// changed, so the lock is marked broken and never trusted again: every later reader
// and writer is told so instead of seeing that data. Failures returned as values are
// not faults and leave the lock intact.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>

namespace vantora::storage_internal {

enum class WriteOutcome { kDone, kBroken, kFaulted };

class BreakableLock {
 public:
  bool broken() const noexcept { return broken_.load(std::memory_order_acquire); }

  // Runs `read` under the shared lock; absent when the lock is broken.
  template <typename Read>
  auto read(Read&& read) const -> std::optional<std::invoke_result_t<Read>> {
    std::shared_lock guard(mutex_);
    if (broken()) return std::nullopt;
    return std::forward<Read>(read)();
  }

  // Runs `write` under the exclusive lock. kBroken: the lock was already broken and
  // `write` did not run. kFaulted: `write` threw, and the lock is now broken.
  template <typename Write>
  WriteOutcome write(Write&& write) {
    std::unique_lock guard(mutex_);
    if (broken()) return WriteOutcome::kBroken;
    try {
      std::forward<Write>(write)();
    } catch (...) {
      broken_.store(true, std::memory_order_release);
      return WriteOutcome::kFaulted;
    }
    return WriteOutcome::kDone;
  }

  // Shared access that ignores the broken mark, for readers of data that lives outside
  // the lock's guard (files) and only need to keep clear of a writer in progress.
  std::shared_lock<std::shared_mutex> lock_shared() const { return std::shared_lock(mutex_); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> broken_{false};
};

}  // namespace vantora::storage_internal
