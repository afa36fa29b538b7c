// A loopback FTP server whose every connection follows a script written in the
// test, for the dialogue branches a real server never takes on its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

namespace vantora::testing {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class ScriptedFtpServer;

// The server side of one control connection, as the script sees it. Every call
// blocks; a call that fails because the client went away ends the script.
class ScriptedPeer {
 public:
  ScriptedPeer(ScriptedFtpServer& server, tcp::socket control)
      : server_(server), control_(std::move(control)) {}

  void send(std::string_view text) { asio::write(control_, asio::buffer(text)); }

  // The next command line, LF included; also recorded in the server's log.
  std::string read_line();

  // Opens a listening data socket and returns its port.
  std::uint16_t listen_data() {
    data_acceptor_.emplace(control_.get_executor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return data_acceptor_->local_endpoint().port();
  }
  tcp::socket accept_data() { return data_acceptor_->accept(); }

  // Reads until the client closes `socket` (or resets it).
  static void wait_for_close(tcp::socket& socket) {
    char sink[4096];
    std::error_code error;
    while (!error) socket.read_some(asio::buffer(sink), error);
  }
  void wait_for_close() { wait_for_close(control_); }

  // Aborts the connection with a TCP reset instead of an orderly close.
  static void reset(tcp::socket& socket) {
    socket.set_option(asio::socket_base::linger(true, 0));
    socket.close();
  }
  void reset() { reset(control_); }

  // Greeting, USER answered 331, PASS, TYPE I: the opening of every call.
  void log_in() {
    send("220 servidor de teste\r\n");
    read_line();
    send("331 Informe a senha.\r\n");
    read_line();
    send("230 Bem-vindo.\r\n");
    read_line();
    send("200 Tipo I.\r\n");
  }

  // The opening of a download: log_in(), then SIZE answered with `size_reply` (by
  // default, a server without SIZE).
  void login(std::string_view size_reply = kNoSize) {
    log_in();
    read_line();
    send(size_reply);
  }
  static constexpr std::string_view kNoSize = "502 Comando não implementado.\r\n";

  // Reads PASV and announces a fresh data port behind `address` ("h1,h2,h3,h4").
  std::uint16_t passive(std::string_view address = "127,0,0,1") {
    read_line();
    const std::uint16_t port = listen_data();
    send("227 Entering Passive Mode (" + std::string(address) + "," + std::to_string(port >> 8) + "," +
         std::to_string(port & 0xFF) + ").\r\n");
    return port;
  }

  // RETR answered 150, then `content` on the data connection, which is left open.
  tcp::socket start_transfer(std::string_view content) {
    read_line();
    send("150 Abrindo conexão de dados.\r\n");
    tcp::socket data = accept_data();
    asio::write(data, asio::buffer(content));
    return data;
  }

  // RETR answered `go_ahead`, then `chunk` bytes every `every` on the data connection
  // until `total` are sent (or the client goes away), then 226.
  void stream(std::string_view go_ahead, std::size_t total, std::size_t chunk,
              std::chrono::milliseconds every = std::chrono::milliseconds(0)) {
    read_line();
    send(go_ahead);
    tcp::socket data = accept_data();
    const std::string block(chunk, 'd');
    for (std::size_t sent = 0; sent < total; sent += chunk) {
      asio::write(data, asio::buffer(block.data(), std::min(chunk, total - sent)));
      if (every.count() > 0) std::this_thread::sleep_for(every);
    }
    data.close();
    send("226 ok\r\n");
  }

  // RETR, then `content` on the data connection and 226.
  void serve(std::string_view content) {
    start_transfer(content).close();
    send("226 Transferência completa.\r\n");
  }

  // PASV, then the listing command answered `refusal` ("502 ...\r\n"); the data
  // connection the client opened goes unused.
  void refuse_listing(std::string_view refusal) {
    passive();
    read_line();
    send(refusal);
    tcp::socket unused = accept_data();
  }

  // PASV, then the listing command answered 150, `listing` on the data connection, 226.
  void list(std::string_view listing) {
    passive();
    serve(listing);
  }

  tcp::socket& control() { return control_; }

 private:
  ScriptedFtpServer& server_;
  tcp::socket control_;
  asio::streambuf input_;
  std::optional<tcp::acceptor> data_acceptor_;
};

class ScriptedFtpServer {
 public:
  using Script = std::function<void(ScriptedPeer&)>;

  explicit ScriptedFtpServer(Script script)
      : script_(std::move(script)),
        acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        thread_([this] { serve(); }) {}

  ~ScriptedFtpServer() {
    stopping_ = true;
    std::error_code ignored;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  int connections() const { return connections_; }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Moments the script marked, and the moments connections were accepted.
  std::vector<Clock::time_point> marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
  }
  std::vector<Clock::time_point> accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  void mark() {
    std::lock_guard lock(mutex_);
    marks_.push_back(Clock::now());
  }

  void record(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

 private:
  void serve() {
    for (;;) {
      std::error_code error;
      tcp::socket socket = acceptor_.accept(error);
      if (stopping_) return;
      if (error) continue;
      {
        std::lock_guard lock(mutex_);
        accepted_.push_back(Clock::now());
      }
      ++connections_;
      ScriptedPeer peer(*this, std::move(socket));
      try {
        script_(peer);
      } catch (const std::exception&) {
        // The client went away in the middle of the script.
      }
    }
  }

  Script script_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> connections_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<Clock::time_point> marks_;
  std::vector<Clock::time_point> accepted_;
  std::thread thread_;
};

inline std::string ScriptedPeer::read_line() {
  const std::size_t length = asio::read_until(control_, input_, '\n');
  std::string line(asio::buffers_begin(input_.data()), asio::buffers_begin(input_.data()) + length);
  input_.consume(length);
  server_.record(line);
  return line;
}

}  // namespace vantora::testing
