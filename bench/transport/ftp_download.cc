// Downloads one file with FtpTransport and reports its size and the time taken.
// bench/ftp_peers.py runs it beside curl against the same local FTP server.
//
// Usage: bench_transport HOST PORT LOCATION
// Prints: bytes=<n> seconds=<s>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/infrastructure/transport/ftp_transport.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HOST PORT LOCATION\n", argv[0]);
    return 2;
  }
  using namespace std::chrono_literals;
  vantora::FtpTransport transport(
      vantora::FtpConfig{argv[1], 30s, 0, static_cast<std::uint16_t>(std::atoi(argv[2]))});
  asio::io_context io;
  std::optional<vantora::Result<vantora::Bytes>> result;
  const auto start = std::chrono::steady_clock::now();
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await transport.fetch(argv[3]); }, asio::detached);
  io.run();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result->ok()) {
    std::fprintf(stderr, "%s\n", result->error().display().c_str());
    return 1;
  }
  std::printf("bytes=%zu seconds=%.6f\n", (*result)->size(), elapsed.count());
  return 0;
}
