#include "core/pipeline/runtime.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace vantora {

AsyncRuntime::Loop::Loop(std::size_t threads) {
  try {
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      workers.emplace_back([this] { context.run(); });
    }
  } catch (...) {
    stop_and_join();  // the destructor does not run for a constructor that throws
    throw;
  }
}

AsyncRuntime::Loop::~Loop() { stop_and_join(); }

void AsyncRuntime::Loop::stop_and_join() {
  work.reset();
  context.stop();
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread& worker : workers) {
    // The last reference may be dropped by a task running on a worker: it cannot join itself.
    if (worker.get_id() == self) {
      worker.detach();
    } else if (worker.joinable()) {
      worker.join();
    }
  }
}

Result<std::shared_ptr<AsyncRuntime>> AsyncRuntime::start(std::size_t threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::shared_ptr<AsyncRuntime> runtime(new AsyncRuntime(threads));
  try {
    runtime->loop_ = std::make_unique<Loop>(threads);
  } catch (const std::system_error& refused) {
    // Not a CoreError: the surface raises this message without a kind prefix.
    return CoreError::port_io(refused.code());
  }
  runtime->owner_ = getpid();
  return runtime;
}

Result<asio::io_context*> AsyncRuntime::running_context() {
  if (owner_.load() == getpid()) return &loop_->context;
  std::lock_guard<std::mutex> lock(restart_);
  if (owner_.load() != getpid()) {
    // A forked child holds a copy of the parent's context without its threads; joining
    // or stopping them would wait for ever, so the copy is left as it is.
    static_cast<void>(loop_.release());
    try {
      loop_ = std::make_unique<Loop>(threads_);
    } catch (const std::system_error& refused) {
      return CoreError::port_io(refused.code());
    }
    owner_ = getpid();
  }
  return &loop_->context;
}

AsyncRuntime::~AsyncRuntime() {
  if (owner_ != getpid()) static_cast<void>(loop_.release());  // see running_context
}

}  // namespace vantora
