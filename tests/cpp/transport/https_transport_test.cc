/*
 * Tests HttpsTransport against a local Python HTTPS server started once for the suite, signed by a
 * test certificate authority. The server serves a file, a redirect, error statuses and misbehaving
 * endpoints. Each fetch uses an HttpsConfig from trusting(), which points ca_file at that
 * authority and sets the timeout and retry count, and runs to completion through
 * testing::fetch_now. Tests check the error's cause, kind and text, and time each call to show
 * that retries, back-off pauses, stalls, rate floors and size caps end within a bound. When the
 * server did not start, SetUp skips every test.
 */
#include "core/infrastructure/transport/https_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "tests/cpp/support/local_script_server.h"
#include "tests/cpp/transport/fetch_support.h"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::kPrefix;
using testing::text_of;

// One HTTPS server for the whole suite: making its certificates takes a moment.
class HttpsTransportTest : public ::testing::Test {
 protected:
  // Writes the one served file under a temporary directory named with the process id, so
  // concurrent runs don't share it. The server receives the files and certs directories as
  // arguments, and the test CA is later read from certs/ca.pem.
  static void SetUpTestSuite() {
    root_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                      ("vantora-https-" + std::to_string(getpid())));
    std::filesystem::create_directories(*root_ / "files");
    std::ofstream(*root_ / "files" / "table.csv") << "uf,valor\nAC,1\n";
    server_ = new testing::LocalScriptServer("https_server.py", {(*root_ / "files").string(), (*root_ / "certs").string()});
  }
  // Stops the server before removing the directory it serves from.
  static void TearDownTestSuite() {
    delete server_;
    std::filesystem::remove_all(*root_);
    delete root_;
  }
  void SetUp() override {
    // A port of 0 means the server script did not start; skipping keeps a missing python3 or
    // openssl from failing every test.
    if (server_->port() == 0) GTEST_SKIP() << "the local HTTPS server did not start (python3, openssl)";
  }

  static std::string url(std::string_view path, std::string_view host = "localhost") {
    return "https://" + std::string(host) + ":" + std::to_string(server_->port()) + std::string(path);
  }

  // Retries default to 0, so a failing fetch reports after a single attempt; ca_file makes the
  // transport trust the suite's test authority.
  static HttpsConfig trusting(std::chrono::nanoseconds timeout = 3s, std::uint64_t retries = 0) {
    HttpsConfig config;
    config.timeout = timeout;
    config.max_retries = retries;
    config.ca_file = (*root_ / "certs" / "ca.pem").string();
    return config;
  }

  static Result<Bytes> fetch_now(const HttpsConfig& config, const std::string& location) {
    HttpsTransport transport(config);
    return testing::fetch_now(transport, location);
  }

  // Raw pointers created and deleted in the suite hooks, so one server outlives every test of the
  // suite.
  static std::filesystem::path* root_;
  static testing::LocalScriptServer* server_;
};

std::filesystem::path* HttpsTransportTest::root_ = nullptr;
testing::LocalScriptServer* HttpsTransportTest::server_ = nullptr;

TEST_F(HttpsTransportTest, DownloadsAndFollowsRedirects) {
  for (const char* path : {"/files/table.csv", "/redirect/table.csv"}) {
    auto got = fetch_now(trusting(), url(path));
    ASSERT_TRUE(got.ok()) << path << ": " << got.error().display();
    EXPECT_EQ(text_of(*got), "uf,valor\nAC,1\n") << path;
  }
}

TEST_F(HttpsTransportTest, NotPublishedIsMarkedAndNotRetried) {
  for (const char* path : {"/missing", "/gone"}) {
    const auto started = Clock::now();
    // Three retries are allowed, so finishing under 1 s shows these statuses are never retried.
    auto got = fetch_now(trusting(3s, 3), url(path));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().cause(), ErrorCause::kNotPublished) << path;
    EXPECT_EQ(got.error().kind(), ErrorKind::kTransportClient);
    EXPECT_NE(got.error().detail().find(url(path)), std::string::npos) << got.error().detail();
    // Three retries would pause 200 + 400 + 800 ms.
    EXPECT_LT(Clock::now() - started, 1s) << path;
  }
}

TEST_F(HttpsTransportTest, ServerErrorsAreRetriedThenReported) {
  const auto started = Clock::now();
  // Two retries give three attempts; the final error has the unspecified cause, and its display
  // text names status 500 and the URL.
  auto got = fetch_now(trusting(3s, 2), url("/error"));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().cause(), ErrorCause::kUnspecified);
  EXPECT_EQ(got.error().display(), std::string(kPrefix) + "Servidor HTTPS respondeu 500 para '" + url("/error") + "'");
  EXPECT_GE(Clock::now() - started, 600ms);  // pauses of 200 and 400 ms
}

TEST_F(HttpsTransportTest, CertificatesAreAlwaysChecked) {
  // The system's authorities do not know the test authority; a name the certificate does
  // not carry fails too.
  HttpsConfig system_trust = trusting();
  // Without ca_file only the system's authorities are consulted, and they don't include the test
  // one.
  system_trust.ca_file.reset();
  auto untrusted = fetch_now(system_trust, url("/files/table.csv"));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_NE(untrusted.error().detail().find("Falha na transferência HTTPS"), std::string::npos)
      << untrusted.error().detail();

  auto wrong_name = fetch_now(trusting(), url("/files/table.csv", "127.0.0.2"));
  EXPECT_FALSE(wrong_name.ok());
}

TEST_F(HttpsTransportTest, HostileServersEndInTime) {
  struct Case {
    const char* path;
    HttpsConfig config;
    std::string expected_start;
    std::chrono::seconds within;
  };
  // Each case gets its own config: a 1 s silence timeout for /stall, a floor of 100 bytes/s over 2
  // s for /trickle, and a cap of 1 << 20 = 1048576 bytes for the oversized bodies, matching the
  // number in the expected text.
  HttpsConfig silence = trusting(1s);
  HttpsConfig slow = trusting(5s);
  slow.min_rate = 100;
  slow.min_rate_window = 2s;
  HttpsConfig capped = trusting(5s);
  capped.max_download_bytes = 1 << 20;
  const Case cases[] = {
      {"/stall", silence, "Servidor HTTPS em silêncio por mais de 1 s", 4s},
      {"/trickle", slow, "Transferência HTTPS de '" + url("/trickle") + "' abaixo da taxa mínima", 6s},
      {"/endless", capped, "Resposta HTTPS de '" + url("/endless") + "' excede o limite de 1048576 bytes", 5s},
      {"/announced-huge", capped,
       "Resposta HTTPS de '" + url("/announced-huge") + "' excede o limite de 1048576 bytes", 3s},
      {"/endless-headers", trusting(5s), "Falha na transferência HTTPS de '" + url("/endless-headers") + "'", 5s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto started = Clock::now();
    auto got = fetch_now(c.config, url(c.path));
    ASSERT_FALSE(got.ok());
    // rfind at position 0 can match only at the start, so the detail must begin with the expected
    // text and may carry more after it.
    EXPECT_EQ(got.error().detail().rfind(c.expected_start, 0), 0u) << got.error().detail();
    EXPECT_LT(Clock::now() - started, c.within);
  }
}

TEST_F(HttpsTransportTest, CancellingTheCallerStopsTheTransfer) {
  // With a 30 s timeout, only the cancellation can end the /stall fetch inside the 2 s bound.
  HttpsTransport transport(trusting(30s));
  asio::io_context io;
  asio::cancellation_signal cancel;
  std::optional<Result<Bytes>> result;
  // Binding the signal's slot to the spawn lets the terminal cancellation, emitted by the timer
  // after 300 ms, reach the awaited fetch.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { result = co_await transport.fetch(url("/stall")); },
                 asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  asio::steady_timer later(io, 300ms);
  later.async_wait([&](const std::error_code&) { cancel.emit(asio::cancellation_type::terminal); });
  const auto started = Clock::now();
  io.run();
  // The coroutine must still finish and store a failed result rather than leave `result` empty.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok());
  EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
}  // namespace vantora
