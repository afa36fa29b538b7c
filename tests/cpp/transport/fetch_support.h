// What the transport tests share: a configuration for a loopback server, a blocking
// fetch and list, and the display texts the transport's errors take.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/infrastructure/transport/ftp_transport.h"

namespace vantora::testing {

// The prefix that starts every transport client error's display; after_one_attempt writes it
// twice, matching displays where it appears twice.
inline constexpr std::string_view kPrefix = "Erro no cliente de transporte: ";

// FtpConfig is built by position as host, timeout, retries, port; retries default to 0 so a
// failure comes back after one attempt, and the 2 s timeout keeps a stalled test short.
inline FtpConfig config_for(std::uint16_t port, std::chrono::nanoseconds timeout = std::chrono::seconds(2),
                            std::uint64_t retries = 0) {
  return FtpConfig{"127.0.0.1", timeout, retries, port};
}

// Runs the fetch coroutine on an io_context of its own; run() returns once the coroutine has
// finished, and only then is the result moved out. The lambda captures by reference, which holds
// because transport, location and result outlive run().
inline Result<Bytes> fetch_now(Transport& transport, std::string location) {
  asio::io_context io;
  std::optional<Result<Bytes>> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await transport.fetch(location); }, asio::detached);
  io.run();
  return std::move(*result);
}

// A new transport is built for each call, so no connection or state carries from one call to the
// next.
inline Result<Bytes> fetch_now(const FtpConfig& config, std::string location) {
  FtpTransport transport(config);
  return fetch_now(transport, std::move(location));
}

// Same pattern as fetch_now, for a directory listing instead of a file.
inline Result<std::vector<ftp::ListingEntry>> list_now(Transport& transport, std::string location) {
  asio::io_context io;
  std::optional<Result<std::vector<ftp::ListingEntry>>> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await transport.list(location); }, asio::detached);
  io.run();
  return std::move(*result);
}

inline Result<std::vector<ftp::ListingEntry>> list_now(const FtpConfig& config, std::string location) {
  FtpTransport transport(config);
  return list_now(transport, std::move(location));
}

// Turns the bytes into characters one for one, so a payload can be compared with a text literal.
inline std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The display of a call whose only attempt failed with a transport client error.
inline std::string after_one_attempt(std::string_view detail) {
  return std::string(kPrefix) + std::string(kPrefix) + std::string(detail);
}

// The display a connection timeout is expected to take, with the address written as host:port.
inline std::string timeout_display(std::string_view address) {
  return std::string(kPrefix) + "Tempo limite (timeout) excedido ao conectar ao servidor FTP '" +
         std::string(address) + "'. O servidor pode estar sobrecarregado ou inacessível.";
}

// Port form for the loopback host, as used by config_for.
inline std::string timeout_display(std::uint16_t port) {
  return timeout_display("127.0.0.1:" + std::to_string(port));
}

}  // namespace vantora::testing
