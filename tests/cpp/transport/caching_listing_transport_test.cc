// The listing cache in front of a real (scripted) FTP server: the server's connection
// count says how many listings reached it.
#include "core/infrastructure/transport/caching_listing_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/transport/fetch_support.h"
#include "tests/cpp/transport/scripted_ftp_server.h"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;
using Entries = std::vector<ftp::ListingEntry>;

// The listing holds two entries, a file and a directory, which is why every successful list below
// expects two.
constexpr char kDosListing[] =
    "03-15-22  10:15AM               296123 RDAC2203.dbc\r\n"
    "07-02-19  03:41PM       <DIR>          Auxiliar\r\n";

// A DATASUS-like server: no MLSD, LIST in the DOS form after `delay`. Connections
// numbered in `refused_connections` (from 1) answer 550 instead.
ScriptedFtpServer::Script dos_server(std::chrono::milliseconds delay = 0ms, std::vector<int> refused_connections = {}) {
  // The counter sits behind a shared_ptr, so every copy of the script counts the server's
  // connections on one sequence.
  auto served = std::make_shared<std::atomic<int>>(0);
  return [=](ScriptedPeer& peer) {
    // Connections are numbered from 1, matching the numbers in refused_connections.
    const int number = ++*served;
    peer.log_in();
    if (std::find(refused_connections.begin(), refused_connections.end(), number) != refused_connections.end()) {
      peer.refuse_listing("550 The system cannot find the file specified.\r\n");
      peer.wait_for_close();
      return;
    }
    // MLSD is refused first, so the client goes on to LIST. The delay keeps the listing in flight
    // long enough for concurrent callers to overlap it.
    peer.refuse_listing("500 'MLSD': command not understood.\r\n");
    std::this_thread::sleep_for(delay);
    peer.list(kDosListing);
    peer.wait_for_close();
  };
}

CachingListingTransport caching(const ScriptedFtpServer& server,
                                CachingListingTransport::Clock::duration keep_for =
                                    CachingListingTransport::kDefaultKeepFor) {
  // Each cache wraps a fresh FtpTransport aimed at the server's port. keep_for sets how long a
  // listing is reused.
  return CachingListingTransport(std::make_shared<FtpTransport>(testing::config_for(server.port())), keep_for);
}

// `count` lists of `location` started at once on an io_context run by `threads` threads.
std::vector<Result<Entries>> list_together(Transport& transport, const std::string& location, int count,
                                           int threads) {
  // Every coroutine is spawned before any thread runs the context, so all of them start together.
  // Each fills its own optional slot.
  asio::io_context io;
  std::vector<std::optional<Result<Entries>>> outcomes(count);
  for (int i = 0; i < count; ++i) {
    asio::co_spawn(
        io, [&, i]() -> asio::awaitable<void> { outcomes[i] = co_await transport.list(location); }, asio::detached);
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back([&] { io.run(); });
  for (std::thread& thread : pool) thread.join();
  std::vector<Result<Entries>> results;
  // By the time every thread has returned from run, each coroutine has finished, so every optional
  // holds a result.
  for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
  return results;
}

TEST(CachingListingTransport, SecondListOfADirectoryComesFromTheCache) {
  ScriptedFtpServer server(dos_server());
  CachingListingTransport transport = caching(server);
  Result<Entries> first = testing::list_now(transport, "/Dados/");
  Result<Entries> second = testing::list_now(transport, "/Dados/");
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(first->size(), 2u);
  EXPECT_EQ(*first, *second);
  // A single connection for two lists shows the second came from the cache.
  EXPECT_EQ(server.connections(), 1);
}

TEST(CachingListingTransport, EachDirectoryIsListedOnItsOwn) {
  ScriptedFtpServer server(dos_server());
  CachingListingTransport transport = caching(server);
  for (const char* location : {"/a/", "/b/", "/a/", "/b/"}) {
    Result<Entries> listed = testing::list_now(transport, location);
    ASSERT_TRUE(listed.ok()) << location << ": " << listed.error().display();
  }
  // The cache is keyed by location: two directories cost two connections, and the repeats cost
  // none.
  EXPECT_EQ(server.connections(), 2);
}

// Concurrent lists of one directory share the one in flight, on one thread or several.
TEST(CachingListingTransport, ConcurrentListsShareOneListing) {
  struct Case {
    int calls;
    int threads;
  };
  // On one thread the overlap comes from coroutines suspended during the 300 ms delay. On four
  // threads the calls also race to start the listing.
  for (const Case c : {Case{2, 1}, Case{16, 1}, Case{16, 4}}) {
    ScriptedFtpServer server(dos_server(300ms));
    CachingListingTransport transport = caching(server);
    std::vector<Result<Entries>> results = list_together(transport, "/Dados/", c.calls, c.threads);
    for (const Result<Entries>& result : results) {
      ASSERT_TRUE(result.ok()) << result.error().display();
      EXPECT_EQ(result->size(), 2u);
    }
    EXPECT_EQ(server.connections(), 1) << c.calls << " calls on " << c.threads << " threads";
  }
}

TEST(CachingListingTransport, AListingExpires) {
  ScriptedFtpServer server(dos_server());
  // The 200 ms lifetime is outlasted by the 400 ms sleep, so the third list reconnects.
  CachingListingTransport transport = caching(server, 200ms);
  ASSERT_TRUE(testing::list_now(transport, "/Dados/").ok());
  ASSERT_TRUE(testing::list_now(transport, "/Dados/").ok());
  EXPECT_EQ(server.connections(), 1);
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(testing::list_now(transport, "/Dados/").ok());
  EXPECT_EQ(server.connections(), 2);
}

TEST(CachingListingTransport, AFailureIsSharedButNotKept) {
  // The first connection answers 550, which is reported as kNotPublished to all four callers. The
  // failure is not kept, so the next list opens connection 2, which succeeds.
  ScriptedFtpServer server(dos_server(300ms, {1}));
  CachingListingTransport transport = caching(server);
  std::vector<Result<Entries>> failed = list_together(transport, "/Dados/", 4, 2);
  for (const Result<Entries>& result : failed) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().cause(), ErrorCause::kNotPublished) << result.error().display();
  }
  EXPECT_EQ(server.connections(), 1);
  Result<Entries> again = testing::list_now(transport, "/Dados/");
  ASSERT_TRUE(again.ok()) << again.error().display();
  EXPECT_EQ(server.connections(), 2);
}

// A caller whose listing others joined goes away mid-listing (its runtime ends): the
// others get an error instead of waiting forever, and the next call lists again.
TEST(CachingListingTransport, CallersOfAnAbandonedListingAreReleased) {
  // The leader runs 200 ms into the 600 ms delay, so its listing is in flight when the joiner
  // arrives. The joiner then waits 100 ms without a result.
  ScriptedFtpServer server(dos_server(600ms));
  CachingListingTransport transport = caching(server);
  std::optional<Result<Entries>> joined;
  asio::io_context others;
  {
    // Destroying this context at the end of the block discards the leader's coroutine mid-listing.
    asio::io_context leaders;
    asio::co_spawn(
        leaders, [&]() -> asio::awaitable<void> { co_await transport.list("/Dados/"); }, asio::detached);
    leaders.run_for(200ms);
    asio::co_spawn(
        others, [&]() -> asio::awaitable<void> { joined = co_await transport.list("/Dados/"); }, asio::detached);
    others.run_for(100ms);
    EXPECT_FALSE(joined.has_value());
  }
  // Bounded, so that a caller left waiting fails the test instead of hanging it.
  others.run_for(5s);
  ASSERT_TRUE(joined.has_value());
  ASSERT_FALSE(joined->ok());
  EXPECT_NE(joined->error().display().find("Listagem de diretório abandonada"), std::string::npos)
      << joined->error().display();
  // The abandoned listing left nothing cached, so this call lists again on a second connection.
  Result<Entries> again = testing::list_now(transport, "/Dados/");
  ASSERT_TRUE(again.ok()) << again.error().display();
  EXPECT_EQ(server.connections(), 2);
}

TEST(CachingListingTransport, FetchGoesThrough) {
  // The server logs in, opens passive mode and serves the bytes. The cache passes fetch to the
  // wrapped transport.
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.login();
    peer.passive();
    peer.serve("conteúdo");
    peer.wait_for_close();
  });
  CachingListingTransport transport = caching(server);
  asio::io_context io;
  std::optional<Result<Bytes>> fetched;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { fetched = co_await transport.fetch("/a.dbc"); }, asio::detached);
  io.run();
  // run() returns only after the coroutine has finished, so the optional holds the fetch result.
  ASSERT_TRUE(fetched->ok()) << fetched->error().display();
  EXPECT_EQ(testing::text_of(**fetched), "conteúdo");
}

}  // namespace
}  // namespace vantora
