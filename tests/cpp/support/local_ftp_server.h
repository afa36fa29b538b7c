// A real FTP server (pyftpdlib, tests/servers/ftp_server.py) on the loopback interface,
// and the transport that sends every location of the catalogue to it.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/support/local_script_server.h"

namespace vantora::testing {

// Serves `root` until destroyed: python3 tests/servers/ftp_server.py ROOT prints its
// port, and stops when its standard input closes. port() is 0 when the server did not
// start (python3 or pyftpdlib missing).
class LocalFtpServer {
 public:
  explicit LocalFtpServer(const std::filesystem::path& root) : server_("ftp_server.py", {root.string()}) {}

  std::uint16_t port() const { return server_.port(); }

 private:
  LocalScriptServer server_;
};

// A loopback port that nothing listens on: connections to it are refused at once.
inline std::uint16_t closed_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The FTP transport with every location's scheme and host dropped, so the publishers'
// paths are downloaded from the configured loopback server and nothing leaves the machine.
class LoopbackTransport final : public Transport {
 public:
  explicit LoopbackTransport(FtpConfig config) : ftp_(std::move(config)) {}

  asio::awaitable<Result<Bytes>> fetch(std::string location) override {
    co_return co_await ftp_.fetch(path_only(std::move(location)));
  }
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override {
    co_return co_await ftp_.list(path_only(std::move(location)));
  }

 private:
  static std::string path_only(std::string location) {
    if (auto scheme = location.find("://"); scheme != std::string::npos) {
      location.erase(0, location.find('/', scheme + 3));
    }
    return location;
  }

  FtpTransport ftp_;
};

}  // namespace vantora::testing
