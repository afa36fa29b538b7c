// The engine's asynchronous runtime: one I/O context served by worker threads, and a
// blocking entry that runs one asynchronous operation to completion for the caller.
#pragma once

#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "core/domain/error.h"

namespace vantora {

class AsyncRuntime {
 public:
  // Starts `threads` workers (0: one per available processor). A platform refusal
  // (threads cannot be created) is a port I/O error carrying the system text.
  static Result<std::shared_ptr<AsyncRuntime>> start(std::size_t threads = 0);

  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops the context and joins the workers.
  ~AsyncRuntime();

  asio::io_context& context() noexcept { return context_; }

  // Runs `operation` on the workers and waits for its result on the calling thread.
  template <typename T>
  T block_on(asio::awaitable<T> operation) {
    std::promise<T> promise;
    std::future<T> done = promise.get_future();
    asio::co_spawn(context_, deliver(std::move(operation), &promise),
                   [&promise](std::exception_ptr fault) {
                     if (fault) promise.set_exception(fault);
                   });
    return done.get();
  }

 private:
  AsyncRuntime() = default;

  template <typename T>
  static asio::awaitable<void> deliver(asio::awaitable<T> operation, std::promise<T>* promise) {
    promise->set_value(co_await std::move(operation));
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{context_.get_executor()};
  std::vector<std::thread> workers_;
};

}  // namespace vantora
