// Stand-ins for the DATASUS hosts on the loopback interface: a transport that sends each
// host of a location to its own local port, and a server that accepts connections and
// never answers, as an overloaded FTP server does.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/support/local_ftp_server.h"

namespace vantora::testing {

// Downloads every location from 127.0.0.1 at the port of its host ("ftp.datasus.gov.br",
// "datasus.saude.gov.br", ...), one attempt each; hosts not listed go to a port nothing
// listens on. A refusal with FTP code 550 is marked as not published, as the DATASUS
// transport marks it.
class HostRoutedTransport final : public Transport {
 public:
  HostRoutedTransport(std::map<std::string, std::uint16_t> ports, std::chrono::nanoseconds timeout)
      : ports_(std::move(ports)), timeout_(timeout) {}

  asio::awaitable<Result<Bytes>> fetch(std::string location) override {
    std::string host;
    if (const auto scheme = location.find("://"); scheme != std::string::npos) {
      const auto path = location.find('/', scheme + 3);
      host = location.substr(scheme + 3, path - scheme - 3);
      location.erase(0, path);
    }
    const auto port = ports_.find(host);
    FtpTransport ftp(FtpConfig{"127.0.0.1", timeout_, 0, port != ports_.end() ? port->second : closed_loopback_port()});
    Result<Bytes> bytes = co_await ftp.fetch(std::move(location));
    if (!bytes.ok() && bytes.error().cause() == ErrorCause::kUnspecified &&
        bytes.error().detail().find("(código 550)") != std::string::npos) {
      co_return CoreError(bytes.error()).with_cause(ErrorCause::kNotPublished);
    }
    co_return bytes;
  }

 private:
  std::map<std::string, std::uint16_t> ports_;
  std::chrono::nanoseconds timeout_;
};

// Listens on a loopback port, accepts every connection and never sends a byte, so a
// client waits for the FTP greeting until its own timeout. Counts the connections.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        held_.push_back(connection);
        ++connections_;
      }
    });
  }

  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  ~SilentServer() {
    stop_ = true;
    acceptor_.join();
    for (const int connection : held_) close(connection);
    close(listener_);
  }

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> held_;  // only the acceptor thread touches it until it has joined
  std::thread acceptor_;
};

}  // namespace vantora::testing
