#include "core/pipeline/notices.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vantora {

void print_notice(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed or full console loses the notice, never the ingestion
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace vantora
