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

namespace vantora::testing {

// Serves `root` until destroyed: python3 tests/servers/ftp_server.py ROOT prints its
// port, and stops when its standard input closes. port() is 0 when the server did not
// start (python3 or pyftpdlib missing).
class LocalFtpServer {
 public:
  explicit LocalFtpServer(const std::filesystem::path& root) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    const std::string script = std::string(VANTORA_SOURCE_DIR) + "/tests/servers/ftp_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      close(to_child[1]);
      close(from_child[0]);
      execlp("python3", "python3", script.c_str(), root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    if (FILE* out = fdopen(from_child[0], "r")) {
      unsigned port = 0;
      if (fscanf(out, "%u", &port) == 1) port_ = static_cast<std::uint16_t>(port);
      fclose(out);
    }
  }

  LocalFtpServer(const LocalFtpServer&) = delete;
  LocalFtpServer& operator=(const LocalFtpServer&) = delete;

  // The server stops when its standard input closes.
  ~LocalFtpServer() {
    if (pid_ <= 0) return;
    close(stdin_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::uint16_t port_ = 0;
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
    if (auto scheme = location.find("://"); scheme != std::string::npos) {
      location.erase(0, location.find('/', scheme + 3));
    }
    co_return co_await ftp_.fetch(std::move(location));
  }

 private:
  FtpTransport ftp_;
};

}  // namespace vantora::testing
