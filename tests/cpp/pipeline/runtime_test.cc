// The blocking entry of the asynchronous runtime: giving up on a stalled download closes
// its connection at once, and a runtime inherited through fork() works in the child.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/infrastructure/transport/ftp_transport.h"
#include "core/pipeline/runtime.h"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback listener that never accepts: the kernel completes the connection, and the
// client then waits for the FTP greeting for ever.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd_); }
  std::uint16_t port() const { return port_; }
  // True when the client's end of the first queued connection has been closed.
  bool client_hung_up() const {
    const int connection = accept(fd_, nullptr, nullptr);
    if (connection < 0) return false;
    timeval wait{2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    const bool closed = recv(connection, &byte, 1, 0) == 0;
    close(connection);
    return closed;
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

asio::awaitable<Result<int>> seven() { co_return 7; }

TEST(AsyncRuntime, GivingUpOnAStalledDownloadCancelsItAndTheRuntimeServesTheNextCall) {
  SilentListener server;
  FtpTransport transport(FtpConfig{"127.0.0.1", 30s, 3, server.port()});
  auto runtime = AsyncRuntime::start(2);
  ASSERT_TRUE(runtime.ok());

  const Clock::time_point started = Clock::now();
  Clock::time_point gave_up;
  int wakes = 0;
  auto outcome = (*runtime)->block_on(transport.fetch("/dissemin/x.dbc"), 20ms, [&] {
    ++wakes;
    if (Clock::now() - started < 200ms) return true;
    gave_up = Clock::now();
    return false;
  });
  EXPECT_FALSE(outcome.has_value());
  EXPECT_GE(wakes, 5);  // woken every period, not only when the download ended
  EXPECT_LT(Clock::now() - gave_up, AsyncRuntime::kUnwindGrace + 50ms);
  EXPECT_TRUE(server.client_hung_up());

  auto next = (*runtime)->block_on(seven(), 20ms, [] { return true; });
  ASSERT_TRUE(next.has_value() && next->ok());
  EXPECT_EQ(**next, 7);
}

TEST(AsyncRuntime, ARuntimeStartedBeforeForkServesTheChild) {
  auto runtime = AsyncRuntime::start(2);
  ASSERT_TRUE(runtime.ok());
  ASSERT_TRUE((*runtime)->block_on(seven(), 20ms, [] { return true; }).has_value());
  const pid_t child = fork();
  if (child == 0) {
    auto in_child = (*runtime)->block_on(seven(), 20ms, [] { return true; });
    _exit(in_child.has_value() && in_child->ok() && **in_child == 7 ? 0 : 1);
  }
  int status = -1;
  const Clock::time_point deadline = Clock::now() + 10s;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child waited for the parent's worker threads";
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vantora
