// The limits that make every attempt end: a rate floor under trickling servers, a
// size bound under endless streams, and memory exhaustion reported as what it is.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/transport/fetch_support.h"
#include "tests/cpp/transport/scripted_ftp_server.h"
#include "tests/cpp/transport/silent_resolver.h"

// AddressSanitizer ends the process when memory runs out instead of throwing.
#if defined(__SANITIZE_ADDRESS__)
#define VANTORA_ALLOCATION_FAILURE_THROWS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set to 0 under AddressSanitizer so the memory test is skipped rather than ending the process.
#define VANTORA_ALLOCATION_FAILURE_THROWS 0
#endif
#endif
#ifndef VANTORA_ALLOCATION_FAILURE_THROWS
// Without a sanitizer, a failed allocation is taken to throw.
#define VANTORA_ALLOCATION_FAILURE_THROWS 1
#endif

namespace vantora {
namespace {

using namespace std::chrono_literals;
using testing::after_one_attempt;
using testing::Clock;
using testing::config_for;
using testing::fetch_now;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;
using testing::tcp;

// The preliminary reply the scripted server sends before it streams the file's data.
constexpr std::string_view kGoAhead = "150 Abrindo conexão de dados.\r\n";

TEST(FtpLimitsTest, TransferBelowTheRateFloorIsAbandonedWithinTheWindow) {
  struct Case {
    const char* name;
    std::size_t chunk;
    std::chrono::milliseconds every;
    bool abandoned;
  };
  // Floor 1000 bytes/s over 1 s; the silence limit (500 ms) is never reached.
  const Case cases[] = {
      {"100 bytes/s for 4 s", 10, 100ms, true},
      {"20 kB/s for 1.5 s", 2000, 100ms, false},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server([&](ScriptedPeer& p) {
      p.login();
      p.passive();
      // Abandoned case: 40 chunks of 10 bytes every 100 ms, 400 bytes over about 4 s, or 100
      // bytes/s against a floor of 1000. Kept case: 15 chunks of 2000 bytes, 30000 bytes over
      // about 1.5 s, or 20000 bytes/s.
      p.stream(kGoAhead, c.abandoned ? 40 * c.chunk : 15 * c.chunk, c.chunk, c.every);
    });
    FtpConfig config = config_for(server.port(), 500ms);
    config.min_rate = 1000;
    config.min_rate_window = 1s;
    const Clock::time_point start = Clock::now();
    Result<Bytes> bytes = fetch_now(config, "/a.dbc");
    const auto elapsed = Clock::now() - start;
    if (!c.abandoned) {
      ASSERT_TRUE(bytes.ok()) << c.name << ": " << bytes.error().display();
      EXPECT_EQ(bytes->size(), 15 * c.chunk) << c.name;
      continue;
    }
    ASSERT_FALSE(bytes.ok()) << c.name;
    const std::string display = bytes.error().display();
    const std::string head = after_one_attempt("Transferência FTP abaixo da taxa mínima do servidor FTP '127.0.0.1:" +
                                               std::to_string(server.port()) + "': ");
    EXPECT_EQ(display.substr(0, head.size()), head) << display;
    EXPECT_NE(display.find(" bytes/s nos últimos 1 s (mínimo 1000 bytes/s)"), std::string::npos) << display;
    // The trickle must be dropped after one full 1 s window but before a second one ends, well
    // before its 4 s of data are sent.
    EXPECT_GE(elapsed, 1s) << c.name;
    EXPECT_LT(elapsed, 2s) << c.name;
  }
}

TEST(FtpLimitsTest, TransferLongerThanAllowedIsRefusedJustPastTheBound) {
  // 64 MiB is far past every bound below, so the stream stands for one that never ends.
  constexpr std::size_t kEndless = 64u * 1024 * 1024;
  struct Case {
    const char* name;
    std::string size_reply;
    std::string go_ahead;
    std::size_t sent;
    std::uint64_t max_download_bytes;
    // Empty: the download succeeds.
    std::string detail;
  };
  // The tolerance over an announced size grows with it: 65551 bytes at 1000, 67098 at 100000.
  // 101500 bytes against 100000 announced stays inside it, and exactly 100000 bytes under a cap of
  // 100000 succeeds, so only a byte past the cap is refused.
  const Case cases[] = {
      {"stream past the size SIZE announced", "213 100000\r\n", std::string(kGoAhead), kEndless,
       kDefaultMaxDownloadBytes,
       "Transferência FTP excede o tamanho anunciado pelo servidor (100000 bytes, tolerância de 67098 bytes)"},
      {"stream past the size the go-ahead announced", std::string(ScriptedPeer::kNoSize),
       "150 Opening BINARY mode data connection for a.dbc (1000 bytes).\r\n", kEndless, kDefaultMaxDownloadBytes,
       "Transferência FTP excede o tamanho anunciado pelo servidor (1000 bytes, tolerância de 65551 bytes)"},
      {"no size announced, stream past the cap", std::string(ScriptedPeer::kNoSize), std::string(kGoAhead),
       kEndless, 100000, "Transferência FTP excede o limite de 100000 bytes por arquivo"},
      {"announced size within its margin", "213 100000\r\n", std::string(kGoAhead), 100000 + 1500,
       kDefaultMaxDownloadBytes, ""},
      {"exactly the cap", std::string(ScriptedPeer::kNoSize), std::string(kGoAhead), 100000, 100000, ""},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server([&](ScriptedPeer& p) {
      p.login(c.size_reply);
      p.passive();
      // Data goes out in 64 KiB chunks, so the client sees the overrun while the stream is still
      // flowing.
      p.stream(c.go_ahead, c.sent, 64 * 1024);
    });
    FtpConfig config = config_for(server.port());
    config.max_download_bytes = c.max_download_bytes;
    Result<Bytes> bytes = fetch_now(config, "/a.dbc");
    if (c.detail.empty()) {
      ASSERT_TRUE(bytes.ok()) << c.name << ": " << bytes.error().display();
      EXPECT_EQ(bytes->size(), c.sent) << c.name;
    } else {
      ASSERT_FALSE(bytes.ok()) << c.name;
      EXPECT_EQ(bytes.error().display(), after_one_attempt(c.detail)) << c.name;
    }
  }
}

TEST(FtpLimitsTest, FileAnnouncedLargerThanTheCapIsNotTransferred) {
  ScriptedFtpServer server([](ScriptedPeer& p) {
    // The SIZE reply of 5000000 bytes is over the cap of 100000; the server only waits for the
    // client to close.
    p.login("213 5000000\r\n");
    p.wait_for_close();
  });
  FtpConfig config = config_for(server.port());
  config.max_download_bytes = 100000;
  Result<Bytes> bytes = fetch_now(config, "/a.dbc");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().display(),
            after_one_attempt("Arquivo FTP anunciado com 5000000 bytes excede o limite de 100000 bytes por arquivo"));
  // SIZE as the last logged command shows the client quit before asking for any transfer.
  EXPECT_EQ(server.lines().back(), "SIZE /a.dbc\r\n");
}

// The first field of /proc/self/statm is the process's total program size in pages; multiplied by
// the page size, it gives bytes.
std::uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs in a child process whose address space is capped a little above what it
// uses, so the buffer of a long download cannot grow; prints the error and exits 0
// when it names the lack of memory.
void download_without_memory() {
  ScriptedFtpServer server([](ScriptedPeer& p) {
    p.login();
    p.passive();
    p.stream(kGoAhead, std::size_t{1} << 30, 256 * 1024);
  });
  // The soft limit is current use plus 160 MiB and the hard limit stays unlimited; a 1 GiB stream
  // cannot fit under it.
  const rlimit cap{address_space_in_use() + (160u << 20), RLIM_INFINITY};
  // Exit code 2 marks a failed setup, apart from a wrong result (1).
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(2);
  Result<Bytes> bytes = fetch_now(config_for(server.port(), 2s), "/a.dbc");
  const std::string display = bytes.ok() ? "ok" : bytes.error().display();
  std::fprintf(stderr, "%s\n", display.c_str());
  // Exit 0 only when the download failed with a transport client error; success or any other kind
  // exits 1.
  std::exit(!bytes.ok() && bytes.error().kind() == ErrorKind::kTransportClient ? 0 : 1);
}

TEST(FtpLimitsTest, RunningOutOfMemoryIsReportedAsSuch) {
  if (!VANTORA_ALLOCATION_FAILURE_THROWS) GTEST_SKIP() << "allocation failure ends the process here";
  // The threadsafe style starts the test binary afresh for the child instead of forking a process
  // that already has server threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected stderr carries the prefix twice and any count of bytes received before memory ran
  // out.
  EXPECT_EXIT(download_without_memory(), ::testing::ExitedWithCode(0),
              "Erro no cliente de transporte: Erro no cliente de transporte: Memória insuficiente para receber o "
              "arquivo FTP \\([0-9]+ bytes recebidos\\)");
}

// Runs in a child process inside a private network whose name server never answers
// (the resolver would wait 5 s): the attempt's deadline of 500 ms must still hold.
void look_up_a_name_nobody_answers() {
  // Exits 2 when the private network cannot be entered, so a setup failure is not taken for a
  // timing result.
  if (!testing::SilentResolver::enter(5)) std::exit(2);
  const Clock::time_point start = Clock::now();
  // Port 21 on a name that never resolves with a 500 ms deadline; the 1500 ms bound leaves slack
  // over the deadline yet stays far under the resolver's 5 s wait.
  FtpConfig config = config_for(21, 500ms);
  config.host = "nunca.responde.invalid";
  Result<Bytes> bytes = fetch_now(config, "/a.dbc");
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  std::fprintf(stderr, "%s\nafter %lld ms\n", bytes.ok() ? "ok" : bytes.error().display().c_str(),
               static_cast<long long>(elapsed.count()));
  std::exit(!bytes.ok() && elapsed < 1500ms ? 0 : 1);
}

TEST(FtpLimitsTest, NameLookupThatHangsIsAbandonedAtTheDeadline) {
  if (!testing::SilentResolver::available()) GTEST_SKIP() << "no right to create a private network";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Anchored at the start with the prefix only once, unlike the displays built by
  // after_one_attempt.
  EXPECT_EXIT(look_up_a_name_nobody_answers(), ::testing::ExitedWithCode(0),
              "^Erro no cliente de transporte: Tempo limite \\(timeout\\) excedido ao conectar ao servidor FTP "
              "'nunca.responde.invalid:21'");
}

}  // namespace
}  // namespace vantora
