#include "core/pipeline/notices.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantora {

namespace {

constexpr std::string_view kWarningSign = "⚠";

// Read on worker threads without a lock, which also keeps it usable in a forked child
// whatever the parent's threads were doing. A replaced sink is never freed: a notice
// may still be on its way through it, and a program sets its sink once or a few times.
std::atomic<const NoticeSink*> current_sink{nullptr};

// Every sink ever set, kept reachable for the life of the process (never destroyed, so
// no notice in flight at exit meets a freed sink).
std::vector<std::unique_ptr<const NoticeSink>>& kept_sinks() {
  static auto* kept = new std::vector<std::unique_ptr<const NoticeSink>>();
  return *kept;
}

}  // namespace

void set_notice_sink(NoticeSink sink) {
  if (!sink) {
    current_sink.store(nullptr);
    return;
  }
  static std::mutex keeping;
  const std::lock_guard<std::mutex> lock(keeping);
  kept_sinks().push_back(std::make_unique<const NoticeSink>(std::move(sink)));
  current_sink.store(kept_sinks().back().get());
}

void print_notice(std::string_view line) {
  const NoticeLevel level = line.starts_with(kWarningSign) ? NoticeLevel::kWarning : NoticeLevel::kInfo;
  if (const NoticeSink* sink = current_sink.load()) {
    (*sink)(level, line);
  } else {
    write_notice_to_console(line);
  }
}

void write_notice_to_console(std::string_view line) {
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
