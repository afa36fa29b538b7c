// Handing a download to a consumer as it arrives, against a real FTP server
// (pyftpdlib, tests/servers/ftp_server.py) on a loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/support/local_ftp_server.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the file whole, in binary, to compare with what the consumer was given; a file that cannot
// be opened yields no bytes.
Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One server and one served directory are shared by every test in the suite; both are heap objects
// made in SetUpTestSuite and freed in TearDownTestSuite, the server before the directory it
// serves.
class FtpFetchIntoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at once from sharing a directory.
    root_ = new fs::path(fs::temp_directory_path() / ("vantora_fetch_into_" + std::to_string(getpid())));
    fs::create_directories(*root_);
    fs::copy_file(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc", *root_ / "RDAC2203.dbc");
    // Just over 3 MiB, filled from the index by a multiplicative pattern, so bytes vary through
    // the file and a file this size is expected to arrive in several pieces.
    Bytes large(3 * 1024 * 1024 + 11);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    std::ofstream(*root_ / "large.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(large.data()), static_cast<std::streamsize>(large.size()));
    // A port of 0 means the server did not start.
    server_ = new testing::LocalFtpServer(*root_);
    ASSERT_NE(server_->port(), 0) << "the FTP server did not start (is pyftpdlib installed?)";
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*root_);
    delete root_;
  }

  // Runs fetch_into with `sink` and returns its status.
  static Status fetch_into(const std::string& location, ChunkSink sink, std::uint64_t retries = 0) {
    // A 10 s timeout gives the 3 MiB file room on a slow machine.
    FtpTransport transport(FtpConfig{"127.0.0.1", 10s, retries, server_->port()});
    asio::io_context io;
    std::optional<Status> status;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { status = co_await transport.fetch_into(location, sink); },
        asio::detached);
    // Returns when the coroutine has finished, so status has been assigned by then.
    io.run();
    return std::move(*status);
  }

  static inline fs::path* root_ = nullptr;
  static inline testing::LocalFtpServer* server_ = nullptr;
};

TEST_F(FtpFetchIntoTest, PiecesJoinIntoTheFile) {
  for (const char* name : {"RDAC2203.dbc", "large.bin"}) {
    Bytes joined;
    std::size_t pieces = 0;
    // The consumer appends each piece in arrival order and counts the calls; returning ok_status
    // lets the download go on.
    Status status = fetch_into(std::string("/") + name, [&](std::span<const std::uint8_t> piece) {
      joined.insert(joined.end(), piece.begin(), piece.end());
      ++pieces;
      return ok_status();
    });
    ASSERT_TRUE(status.ok()) << name << ": " << status.error().display();
    EXPECT_EQ(joined, file_bytes(*root_ / name)) << name;
    // Only the large file must come in more than one piece; the small one may arrive whole.
    if (std::string(name) == "large.bin") EXPECT_GT(pieces, 1u) << "handed over whole";
  }
}

// The consumer's failure ends the download with that very error, and no new
// attempt starts although retries are allowed.
TEST_F(FtpFetchIntoTest, ConsumerFailureEndsTheDownloadUnchanged) {
  std::size_t calls = 0;
  // The consumer fails on its first piece; with three retries allowed, a count of one call shows
  // that no new attempt started.
  Status status = fetch_into(
      "/large.bin",
      [&](std::span<const std::uint8_t>) -> Status {
        ++calls;
        return CoreError::decompression("Conteúdo DBC corrompido");
      },
      /*retries=*/3);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), ErrorKind::kDecompression);
  EXPECT_EQ(status.error().detail(), "Conteúdo DBC corrompido");
  EXPECT_EQ(calls, 1u);
}

TEST_F(FtpFetchIntoTest, MissingFileNeverReachesTheConsumer) {
  std::size_t calls = 0;
  // The path does not exist, so the failure comes before any data and the consumer is never
  // called.
  Status status = fetch_into("/nao/existe.dbc", [&](std::span<const std::uint8_t>) {
    ++calls;
    return ok_status();
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().cause(), ErrorCause::kNotPublished);
  EXPECT_EQ(calls, 0u);
}

}  // namespace
}  // namespace vantora
