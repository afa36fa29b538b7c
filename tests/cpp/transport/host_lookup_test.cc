/*
 * Tests lookup_host by running it as a coroutine on a private io_context through lookup_now, which
 * returns the error code and endpoints for port 2121. The blocking step is passed in as a
 * BlockingLookup function. Tests use system_lookup for real names, a stub that fails at once, or a
 * stub that blocks on a future until the test releases it. The hanging case races the lookup
 * against a timer and checks three things: the caller can be resumed and the io_context destroyed
 * while the stub is still blocked, and the stub still completes once released.
 */
#include "core/infrastructure/transport/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

// io.run() returns only after the spawned coroutine has finished and no work is left, so `found`
// holds the lookup's answer by the time it is returned.
std::pair<std::error_code, Endpoints> lookup_now(const std::string& host, BlockingLookup lookup = system_lookup) {
  asio::io_context io;
  std::pair<std::error_code, Endpoints> found;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { found = co_await lookup_host(host, 2121, lookup); }, asio::detached);
  io.run();
  return found;
}

TEST(HostLookupTest, NumericAddressesAndNamesGiveEndpointsOnThePort) {
  // An IPv4 literal, an IPv6 literal and a name resolved by system_lookup; each must yield at
  // least one loopback endpoint, and every endpoint must carry the port given to lookup_host.
  for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
    auto [error, endpoints] = lookup_now(host);
    ASSERT_FALSE(error) << host << ": " << error.message();
    ASSERT_FALSE(endpoints.empty()) << host;
    for (const auto& entry : endpoints) {
      EXPECT_TRUE(entry.endpoint().address().is_loopback()) << host;
      EXPECT_EQ(entry.endpoint().port(), 2121) << host;
    }
  }
}

TEST(HostLookupTest, ResolverFailureIsTheLookupsError) {
  // The stub reports host_not_found with no endpoints, so the test shows lookup_host passes the
  // stub's error through unchanged.
  BlockingLookup failing = [](const std::string&, std::uint16_t) {
    return std::pair{std::error_code(asio::error::host_not_found), Endpoints()};
  };
  auto [error, endpoints] = lookup_now("nao.existe.invalid", failing);
  EXPECT_EQ(error, asio::error::host_not_found);
  EXPECT_TRUE(endpoints.empty());
}

// A resolver waiting on a name server that never answers: the caller's deadline
// wins at once, the io_context and everything of the call go away, and the lookup
// finishing later touches none of it.
TEST(HostLookupTest, LookupThatHangsIsLeftBehindAtTheDeadline) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The stub blocks on the shared future until release.set_value(); `finished` sits behind a
  // shared_ptr copied into the stub, so the flag stays alive as long as any copy of the stub does.
  BlockingLookup stuck = [released, finished](const std::string&, std::uint16_t) {
    released.wait();
    finished->store(true);
    return std::pair{std::error_code(), Endpoints()};
  };
  std::optional<std::size_t> winner;
  const Clock::time_point start = Clock::now();
  {
    // The io_context lives in this inner block so it is destroyed before the checks below, while
    // the stub is still blocked.
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          asio::steady_timer deadline(co_await asio::this_coro::executor, 200ms);
          // The || operator resumes with whichever finishes first and cancels the other; index 1
          // of the resulting variant means the timer won.
          auto outcome = co_await (lookup_host("silencioso.invalid", 21, stuck) ||
                                   deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
          winner = outcome.index();
        },
        asio::detached);
    io.run();
  }
  // The 200 ms deadline must end the call well under 1 s, and the stub must still be blocked
  // because nothing has released it yet.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(winner, 1u);
  EXPECT_FALSE(finished->load());
  release.set_value();
  // Polls for up to about 1 s (200 steps of 5 ms) for the abandoned stub to finish after release.
  for (int i = 0; i < 200 && !finished->load(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(finished->load());
  // Room for the helper to signal and drop its state after the call is gone.
  std::this_thread::sleep_for(50ms);
}

}  // namespace
}  // namespace vantora
