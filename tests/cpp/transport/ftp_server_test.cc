// The transport against a real FTP server: pyftpdlib, started for these tests
// from tests/servers/ftp_server.py on a loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/support/local_ftp_server.h"
#include "tests/cpp/transport/fetch_support.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 200 MiB, far larger than the 1 MiB blocks used to write and check it, so the download spans many
// reads and buffer growth.
constexpr std::size_t kLargeFileBytes = 200u * 1024 * 1024;

// Deterministic bytes for the generated files, so that they can be checked
// without keeping a second copy in memory.
class PatternBytes {
 public:
  // This is a xorshift64 generator. A zero state would stay zero forever, and the "| 1" prevents
  // it, which also means seeds 42 and 43 give the same stream.
  explicit PatternBytes(std::uint64_t seed) : state_(seed | 1) {}
  void fill(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // Each state yields eight bytes, lowest first. used_ starts at 8, so the state advances
      // before the first byte is emitted. Consecutive fill calls continue one stream, so the block
      // size does not change the bytes produced.
      if (used_ == 8) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        used_ = 0;
      }
      out[i] = static_cast<std::uint8_t>(state_ >> (8 * used_++));
    }
  }

 private:
  std::uint64_t state_;
  int used_ = 8;
};

// Writes in 1 MiB blocks, with the last block cut to what remains: 3 MiB + 7 bytes becomes three
// full blocks and 7 bytes.
void write_pattern_file(const fs::path& path, std::size_t size, std::uint64_t seed) {
  PatternBytes pattern(seed);
  std::vector<std::uint8_t> block(1 << 20);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < size;) {
    const std::size_t count = std::min(block.size(), size - written);
    pattern.fill(block.data(), count);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
    written += count;
  }
}

// The size is checked first, which keeps the block comparison inside bytes. The same stream is
// then regenerated from the seed block by block instead of being held in memory.
bool matches_pattern(const Bytes& bytes, std::size_t size, std::uint64_t seed) {
  if (bytes.size() != size) return false;
  PatternBytes pattern(seed);
  std::vector<std::uint8_t> block(1 << 20);
  for (std::size_t checked = 0; checked < size;) {
    const std::size_t count = std::min(block.size(), size - checked);
    pattern.fill(block.data(), count);
    if (!std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count),
                    bytes.begin() + static_cast<std::ptrdiff_t>(checked))) {
      return false;
    }
    checked += count;
  }
  return true;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class FtpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps concurrent runs of the suite apart. The path is
    // heap-held and freed in TearDownTestSuite.
    root_ = new fs::path(fs::temp_directory_path() / ("vantora_ftp_" + std::to_string(getpid())));
    fs::create_directories(*root_ / "SIHSUS" / "200801_" / "Dados");
    fs::copy_file(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc", *root_ / "SIHSUS" / "200801_" / "Dados" / "RDAC2203.dbc");
    // A temporary ofstream creates a zero-byte file for the empty-download case.
    std::ofstream(*root_ / "empty.dbc").flush();
    for (int i = 0; i < 8; ++i) {
      // Sizes are 3 MiB + 7·i with seed 100 + i, the same formula
      // ConcurrentFetchesOnSeveralThreads checks. Each file has a distinct size and seed, so a
      // result that lands in the wrong slot fails.
      write_pattern_file(*root_ / ("part" + std::to_string(i) + ".bin"), 3 * 1024 * 1024 + 7 * i, 100 + i);
    }
    start_server();
  }

  // The server is deleted before its root directory is removed.
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*root_);
    delete root_;
  }

  static void start_server() {
    server_ = new testing::LocalFtpServer(*root_);
    port_ = server_->port();
    ASSERT_NE(port_, 0) << "the FTP server did not start (is pyftpdlib installed?)";
  }

  // The host is loopback with a 10 s timeout, and the test server's port comes last.
  static FtpConfig config() { return FtpConfig{"127.0.0.1", 10s, 0, port_}; }

  static Result<Bytes> fetch_now(const std::string& location) { return testing::fetch_now(config(), location); }

  static inline fs::path* root_ = nullptr;
  static inline testing::LocalFtpServer* server_ = nullptr;
  static inline std::uint16_t port_ = 0;
};

// The second fetch uses the bare path form, resolved against the configured host. An empty file
// must come back as an empty success.
TEST_F(FtpServerTest, DownloadsRealFilesWhole) {
  Result<Bytes> dbc = fetch_now("ftp://127.0.0.1/SIHSUS/200801_/Dados/RDAC2203.dbc");
  ASSERT_TRUE(dbc.ok()) << dbc.error().display();
  EXPECT_EQ(*dbc, read_file(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc"));

  Result<Bytes> empty = fetch_now("/empty.dbc");
  ASSERT_TRUE(empty.ok()) << empty.error().display();
  EXPECT_TRUE(empty->empty());
}

TEST_F(FtpServerTest, MissingFileIsNotPublished) {
  Result<Bytes> missing = fetch_now("/SIHSUS/nao/existe.dbc");
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 is a starts-with check. Only the server's own text after "550 " is left
  // unpinned, and the expected text does carry the transport prefix twice.
  EXPECT_EQ(missing.error().display().rfind(
                "Erro no cliente de transporte: Erro no cliente de transporte: Servidor FTP rejeitou comando "
                "SIZE /SIHSUS/nao/existe.dbc (código 550): 550 ",
                0),
            0u)
      << missing.error().display();
  EXPECT_EQ(missing.error().cause(), ErrorCause::kNotPublished);
}

TEST_F(FtpServerTest, DownloadsALargeFileIntact) {
  write_pattern_file(*root_ / "large.bin", kLargeFileBytes, 42);
  Result<Bytes> large = fetch_now("/large.bin");
  // Removed as soon as the fetch returns, before any assertion can end the test.
  fs::remove(*root_ / "large.bin");
  ASSERT_TRUE(large.ok()) << large.error().display();
  EXPECT_TRUE(matches_pattern(*large, kLargeFileBytes, 42));
}

// One transport serves eight coroutines on an io_context run by two threads. Each coroutine writes
// only its own slot, and the optional tells a fetch that never finished apart from a failed one.
TEST_F(FtpServerTest, ConcurrentFetchesOnSeveralThreads) {
  FtpTransport transport(config());
  asio::io_context io;
  std::vector<std::optional<Result<Bytes>>> results(8);
  for (int i = 0; i < 8; ++i) {
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> {
          results[i] = co_await transport.fetch("/part" + std::to_string(i) + ".bin");
        },
        asio::detached);
  }
  // Both run calls return once all coroutines are done, and join ensures the helper thread is
  // finished before the results are read.
  std::thread helper([&] { io.run(); });
  io.run();
  helper.join();
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(results[i].has_value());
    ASSERT_TRUE(results[i]->ok()) << results[i]->error().display();
    EXPECT_TRUE(matches_pattern(**results[i], 3 * 1024 * 1024 + 7 * i, 100 + i)) << i;
  }
}

}  // namespace
}  // namespace vantora
