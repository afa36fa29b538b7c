#include "core/pipeline/runtime.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace vantora {

Result<std::shared_ptr<AsyncRuntime>> AsyncRuntime::start(std::size_t threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::shared_ptr<AsyncRuntime> runtime(new AsyncRuntime());
  try {
    runtime->workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      runtime->workers_.emplace_back([context = &runtime->context_] { context->run(); });
    }
  } catch (const std::system_error& refused) {
    // Not a CoreError: the surface raises this message without a kind prefix.
    return CoreError::port_io(refused.code());
  }
  return runtime;
}

AsyncRuntime::~AsyncRuntime() {
  work_.reset();
  context_.stop();
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread& worker : workers_) {
    // The last reference may be dropped by a task running on a worker: it cannot join itself.
    if (worker.get_id() == self) {
      worker.detach();
    } else if (worker.joinable()) {
      worker.join();
    }
  }
}

}  // namespace vantora
