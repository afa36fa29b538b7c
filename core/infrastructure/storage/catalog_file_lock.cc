#include "core/infrastructure/storage/catalog_file_lock_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vantora::storage_internal {

Result<CatalogFileLock> CatalogFileLock::acquire(const std::filesystem::path& catalog_path) {
  std::filesystem::path lock_path = catalog_path;
  lock_path += ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return CoreError::port_io_errno(errno);
  // flock, not fcntl: an fcntl lock belongs to the process and is dropped when any of
  // its descriptors of the file closes; an flock lock belongs to this descriptor.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    return CoreError::port_io_errno(saved);
  }
  return CatalogFileLock(fd);
}

CatalogFileLock::~CatalogFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vantora::storage_internal
