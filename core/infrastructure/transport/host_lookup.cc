/*
 * Resolves a host name and port to TCP endpoints without blocking the calling coroutine's
 * executor. A numeric address is answered at once; any other name goes to the given blocking
 * lookup on a detached thread. That thread stores its result in shared PendingLookup state and
 * writes one byte to a pipe, whose duplicated read end the coroutine waits on. A coroutine that
 * stops waiting leaves the thread with its own reference to the state and the pipe.
 */
#include "core/infrastructure/transport/host_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {

namespace {

using asio::ip::tcp;

// What the helper thread and the waiting call share. The helper signals completion
// by writing to a pipe it co-owns, never by touching the caller's executor, which
// may be gone by then.
struct PendingLookup {
  // Runs when the last holder of the shared state releases it, so the write end stays open for as
  // long as the helper may still write.
  ~PendingLookup() {
    if (wake_read >= 0) close(wake_read);
    if (wake_write >= 0) close(wake_write);
  }

  std::mutex mutex;
  std::error_code error;
  Endpoints endpoints;
  int wake_read = -1;
  int wake_write = -1;
};

std::error_code last_system_error() { return {errno, std::generic_category()}; }

}  // namespace

std::pair<std::error_code, Endpoints> system_lookup(const std::string& host, std::uint16_t port) {
  asio::io_context io;
  tcp::resolver resolver(io);
  std::error_code error;
  // numeric_service takes the port only as a number; failures come back in `error` rather than
  // being thrown.
  Endpoints endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
  return {error, std::move(endpoints)};
}

asio::awaitable<std::pair<std::error_code, Endpoints>> lookup_host(std::string host, std::uint16_t port,
                                                                   BlockingLookup lookup) {
  std::error_code error;
  const asio::ip::address numeric = asio::ip::make_address(host, error);
  if (!error) {
    co_return std::pair{std::error_code(), Endpoints::create(tcp::endpoint(numeric, port), host,
                                                             std::to_string(port))};
  }

  auto pending = std::make_shared<PendingLookup>();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) co_return std::pair{last_system_error(), Endpoints()};
  pending->wake_read = ends[0];
  pending->wake_write = ends[1];
  // The wait owns a duplicate of the read end: closing it when the wait is dropped
  // leaves the helper's pipe intact.
  const int own_read = dup(pending->wake_read);
  // If dup fails, the PendingLookup destructor closes both pipe ends.
  if (own_read < 0) co_return std::pair{last_system_error(), Endpoints()};
  asio::posix::stream_descriptor wake(co_await asio::this_coro::executor, own_read);

  try {
    // If the thread cannot be started, std::thread throws std::system_error, which is caught
    // below.
    std::thread([pending, host, port, lookup = std::move(lookup)] {
      auto [found_error, found] = lookup(host, port);
      {
        std::lock_guard lock(pending->mutex);
        pending->error = found_error;
        pending->endpoints = std::move(found);
      }
      const char signal = 1;
      // The pipe is non-blocking and nothing is read from it, so this write cannot stall the
      // helper.
      [[maybe_unused]] const ssize_t ignored = write(pending->wake_write, &signal, 1);
    }).detach();
  } catch (const std::system_error& e) {
    co_return std::pair{e.code(), Endpoints()};
  }

  // With as_tuple, a cancelled wait comes back as an error code instead of an exception.
  auto [wait_error] =
      co_await wake.async_wait(asio::posix::stream_descriptor::wait_read, asio::experimental::as_tuple(asio::use_awaitable));
  if (wait_error) co_return std::pair{wait_error, Endpoints()};
  // The helper stores its result before writing the byte, and this lock makes those stores visible
  // here.
  std::lock_guard lock(pending->mutex);
  co_return std::pair{pending->error, std::move(pending->endpoints)};
}

}  // namespace vantora
