// Whole-file reads and writes on file descriptors, reporting the system's own errors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/domain/error.h"

namespace vantora::storage_internal {

// The whole content of the file at `path`, as text or as bytes (any container of
// one-byte values with insert at the end).
template <typename Content = std::string>
Result<Content> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CoreError::port_io_errno(errno);
  Content content;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return CoreError::port_io_errno(saved);
    }
    content.insert(content.end(), buffer, buffer + n);
  }
  ::close(fd);
  return content;
}

// Writes all `size` bytes, resuming after partial writes and interruptions.
inline Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CoreError::port_io_errno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok_status();
}

}  // namespace vantora::storage_internal
