// The engine's asynchronous runtime: one I/O context served by worker threads, and a
// blocking entry that runs one asynchronous operation to completion for the caller,
// waking at a fixed period so the caller can give up on it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "core/domain/error.h"

namespace vantora {

class AsyncRuntime {
 public:
  // How long an abandoned operation may take to unwind (close its sockets, free its
  // buffers) before block_on returns without it.
  static constexpr std::chrono::milliseconds kUnwindGrace{250};

  // Starts `threads` workers (0: one per available processor). A platform refusal
  // (threads cannot be created) is a port I/O error carrying the system text.
  static Result<std::shared_ptr<AsyncRuntime>> start(std::size_t threads = 0);

  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops the context and joins the workers.
  ~AsyncRuntime();

  // Runs `operation` on the workers and waits for its result on the calling thread.
  // Every `period` of waiting it calls `keep_waiting`; when that answers false the
  // operation is cancelled (terminal cancellation: pending socket operations end with
  // operation_aborted, the coroutines unwind) and block_on returns nothing.
  // In a child process forked from the one that started the runtime, the first call
  // starts fresh workers: the parent's threads do not exist there.
  // Workers that cannot be started there end the call with a port I/O error.
  template <typename T>
  std::optional<Result<T>> block_on(asio::awaitable<Result<T>> operation, std::chrono::milliseconds period,
                                    const std::function<bool()>& keep_waiting) {
    Result<asio::io_context*> context = running_context();
    if (!context.ok()) return Result<T>(std::move(context).error());
    auto call = std::make_shared<PendingCall<Result<T>>>(asio::make_strand(**context));
    std::future<Result<T>> done = call->promise.get_future();
    asio::co_spawn(call->strand, deliver(std::move(operation), call),
                   asio::bind_cancellation_slot(call->signal.slot(), [call](std::exception_ptr fault) {
                     if (fault) call->promise.set_exception(fault);
                   }));
    while (done.wait_for(period) != std::future_status::ready) {
      if (keep_waiting()) continue;
      // The signal is not thread-safe: it is emitted on the strand the operation runs on.
      asio::post(call->strand, [call] { call->signal.emit(asio::cancellation_type::terminal); });
      done.wait_for(kUnwindGrace);
      return std::nullopt;
    }
    return done.get();
  }

 private:
  // The context and its workers; replaced whole in a forked child.
  struct Loop {
    explicit Loop(std::size_t threads);
    ~Loop();
    void stop_and_join();
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::vector<std::thread> workers;
  };

  template <typename T>
  struct PendingCall {
    explicit PendingCall(asio::strand<asio::io_context::executor_type> on) : strand(std::move(on)) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;
    std::promise<T> promise;
  };

  AsyncRuntime(std::size_t threads) : threads_(threads) {}

  // The context of this process's workers, starting them anew after a fork.
  Result<asio::io_context*> running_context();

  template <typename T>
  static asio::awaitable<void> deliver(asio::awaitable<T> operation, std::shared_ptr<PendingCall<T>> call) {
    call->promise.set_value(co_await std::move(operation));
  }

  std::size_t threads_;
  // The process whose threads `loop_` holds. Only a forked child ever takes `restart_`,
  // so a fork can never copy it locked by a thread the child lacks.
  std::atomic<pid_t> owner_{0};
  std::mutex restart_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace vantora
