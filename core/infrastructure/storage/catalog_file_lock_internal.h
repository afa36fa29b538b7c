// The lock that orders catalogue updates between processes.
//
// Every writer saves the catalogue by renaming a new file over it, so a writer that
// loaded the catalogue before another one saved would write back a list without that
// other record. The in-process lock (catalog_locks_internal.h) cannot see writers of
// other processes; this one, an flock(2) on "snapshots.json.lock" beside the
// catalogue, can. The lock file is never removed: removing it while another process
// waits on it would hand that process a lock nobody else shares.
//
// The download cache takes the same lock on each of its entries (download_cache.h).
#pragma once

#include <filesystem>

#include "core/domain/error.h"

namespace vantora::storage_internal {

class CatalogFileLock {
 public:
  // Waits for the exclusive lock of the catalogue (or other file) at `catalog_path`, creating the lock
  // file (not its directory) when it is missing. Port I/O error when it cannot be opened
  // or locked, or when it is a symbolic link.
  static Result<CatalogFileLock> acquire(const std::filesystem::path& catalog_path);

  CatalogFileLock(CatalogFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CatalogFileLock& operator=(CatalogFileLock&&) = delete;
  CatalogFileLock(const CatalogFileLock&) = delete;
  CatalogFileLock& operator=(const CatalogFileLock&) = delete;
  // Closing the descriptor releases the lock.
  ~CatalogFileLock();

 private:
  explicit CatalogFileLock(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace vantora::storage_internal
