#include "core/infrastructure/transport/ftp_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "core/infrastructure/transport/download_buffer.h"
#include "core/infrastructure/transport/ftp_protocol.h"

namespace vantora {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace asio::experimental::awaitable_operators;

constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

constexpr std::string_view kUserCommand = "USER anonymous\r\n";
// Anonymous servers take an e-mail address as the password; this one names the
// product to the server's administrators.
constexpr std::string_view kPassCommand = "PASS vantora@vantora.invalid\r\n";
constexpr std::string_view kTypeCommand = "TYPE I\r\n";
constexpr std::string_view kPasvCommand = "PASV\r\n";

constexpr std::uint64_t kFirstPauseMs = 100;
// Pauses beyond this are as good as forever; the cap keeps the arithmetic defined.
constexpr std::uint64_t kLongestPauseMs = std::uint64_t{1} << 40;

std::string timeout_message(const std::string& address) {
  return "Tempo limite (timeout) excedido ao conectar ao servidor FTP '" + address +
         "'. O servidor pode estar sobrecarregado ou inacessível.";
}

// "{head}{code}{tail}: {text}", the shape of every refused-reply message.
CoreError refused(std::string_view head, const ftp::FtpReply& reply, std::string_view tail) {
  std::string detail(head);
  detail.append(std::to_string(reply.code)).append(tail).append(": ").append(reply.text);
  return CoreError::transport_client(std::move(detail));
}

CoreError io_failure(std::string_view head, const std::error_code& error) {
  return CoreError::transport_client(std::string(head) + error.message());
}

Clock::time_point later_by(Clock::time_point from, std::chrono::nanoseconds span) {
  const Clock::duration room = Clock::time_point::max() - from;
  if (span >= room) return Clock::time_point::max();
  return from + std::chrono::duration_cast<Clock::duration>(span);
}

// 100 x 2^k ms before the attempt that follows counter value k.
std::chrono::milliseconds pause_before(std::uint64_t k) {
  std::uint64_t ms = kLongestPauseMs;
  if (k < 40) ms = std::min(kFirstPauseMs << k, kLongestPauseMs);
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

asio::awaitable<bool> cancelled() {
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Everything one attempt owns. Both connections close when it goes away.
struct Session {
  Session(const asio::any_io_executor& executor, const FtpConfig& config, const ftp::FtpLocation& target)
      : control(executor),
        data(executor),
        resolver(executor),
        config(config),
        target(target),
        address(target.host + ":" + std::to_string(config.port)) {}

  tcp::socket control;
  tcp::socket data;
  tcp::resolver resolver;
  const FtpConfig& config;
  const ftp::FtpLocation& target;
  // "{host}:{port}", as the messages name the server.
  std::string address;
  // When the watchdog abandons the attempt. Fixed for the dialogue; during the
  // transfer every byte received moves it to `timeout` from now.
  Clock::time_point deadline;
  bool transferring = false;
  ftp::ReplyAssembler assembler;
  DownloadBuffer buffer;
};

// Completes when `deadline` has passed (the deadline may move while it waits), or
// when it is cancelled because the work it guards has finished.
asio::awaitable<void> watchdog(const Clock::time_point& deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (Clock::now() < deadline) {
    timer.expires_at(deadline);
    auto [error] = co_await timer.async_wait(kAsTuple);
    if (error) co_return;
  }
}

// Resolves `host` and tries its addresses in order; the last failure counts.
asio::awaitable<std::error_code> connect_to(tcp::socket& socket, tcp::resolver& resolver,
                                            const std::string& host, std::uint16_t port) {
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service, kAsTuple);
  if (resolve_error) co_return resolve_error;
  auto [connect_error, endpoint] = co_await asio::async_connect(socket, endpoints, kAsTuple);
  co_return connect_error;
}

asio::awaitable<Status> send_command(Session& session, std::string_view command) {
  auto [error, written] = co_await asio::async_write(session.control, asio::buffer(command), kAsTuple);
  if (error) co_return CoreError::port_io(error);
  if (written != command.size()) co_return CoreError::port_io(std::make_error_code(std::errc::io_error));
  co_return ok_status();
}

// One byte per read: whatever follows the reply stays unread in the socket. The
// socket is non-blocking, so a byte already received costs one system call; the
// coroutine suspends when none is there, and now and then regardless, so that a
// server streaming a long reply cannot hold the thread.
asio::awaitable<Result<ftp::FtpReply>> read_reply(Session& session) {
  constexpr std::size_t kBytesBetweenWaits = 4096;
  std::size_t since_wait = 0;
  std::uint8_t byte = 0;
  for (;;) {
    std::error_code error;
    std::size_t count = 0;
    if (since_wait == kBytesBetweenWaits) {
      error = asio::error::would_block;
    } else {
      count = session.control.read_some(asio::buffer(&byte, 1), error);
    }
    if (error == asio::error::would_block || error == asio::error::try_again) {
      since_wait = 0;
      auto [wait_error] = co_await session.control.async_wait(tcp::socket::wait_read, kAsTuple);
      if (wait_error) co_return io_failure("Erro ao ler canal de controle FTP: ", wait_error);
      continue;
    }
    if (error == asio::error::eof) co_return session.assembler.take_at_end();
    if (error) co_return io_failure("Erro ao ler canal de controle FTP: ", error);
    if (count == 0) continue;
    ++since_wait;
    if (session.transferring) session.deadline = later_by(Clock::now(), session.config.timeout);
    Result<ftp::ReplyAssembler::Progress> progress = session.assembler.push(byte);
    if (!progress.ok()) co_return std::move(progress).error();
    if (*progress == ftp::ReplyAssembler::Progress::kComplete) co_return session.assembler.take();
  }
}

// Sends `command` and reads its reply.
asio::awaitable<Result<ftp::FtpReply>> converse(Session& session, std::string_view command) {
  Status sent = co_await send_command(session, command);
  if (!sent.ok()) co_return std::move(sent).error();
  co_return co_await read_reply(session);
}

// From connecting up to the server's go-ahead for the transfer.
asio::awaitable<Status> open_transfer(Session& session) {
  const std::string& host = session.target.host;
  if (std::error_code error = co_await connect_to(session.control, session.resolver, host, session.config.port)) {
    co_return io_failure("Falha ao conectar canal de controle " + session.address + ": ", error);
  }
  std::error_code mode_error;
  session.control.non_blocking(true, mode_error);
  if (mode_error) co_return io_failure("Erro ao ler canal de controle FTP: ", mode_error);

  Result<ftp::FtpReply> greeting = co_await read_reply(session);
  if (!greeting.ok()) co_return std::move(greeting).error();
  if (greeting->code != 220) co_return refused("Servidor FTP rejeitou conexão com código ", *greeting, "");

  Result<ftp::FtpReply> user = co_await converse(session, kUserCommand);
  if (!user.ok()) co_return std::move(user).error();
  if (user->code == 331) {
    Result<ftp::FtpReply> pass = co_await converse(session, kPassCommand);
    if (!pass.ok()) co_return std::move(pass).error();
    if (pass->code != 230) co_return refused("Falha na autenticação FTP (PASS) código ", *pass, "");
  } else if (user->code != 230) {
    co_return refused("Falha na autenticação FTP (USER) código ", *user, "");
  }

  Result<ftp::FtpReply> type = co_await converse(session, kTypeCommand);
  if (!type.ok()) co_return std::move(type).error();
  if (type->code != 200) co_return refused("Falha ao definir modo binário (TYPE I) código ", *type, "");

  Result<ftp::FtpReply> pasv = co_await converse(session, kPasvCommand);
  if (!pasv.ok()) co_return std::move(pasv).error();
  if (pasv->code != 227) co_return refused("Servidor FTP não aceitou comando PASV (código ", *pasv, ")");
  Result<std::uint16_t> data_port = ftp::pasv_data_port(pasv->text);
  if (!data_port.ok()) co_return std::move(data_port).error();

  // The announced address is ignored: behind NAT it is often private or wrong,
  // and trusting it would let a server direct the client at any host.
  if (std::error_code error = co_await connect_to(session.data, session.resolver, host, *data_port)) {
    co_return io_failure("Falha ao conectar canal de dados FTP em " + host + ":" + std::to_string(*data_port) + ": ",
                         error);
  }

  const std::string retr = "RETR /" + session.target.file;
  Result<ftp::FtpReply> started = co_await converse(session, retr + "\r\n");
  if (!started.ok()) co_return std::move(started).error();
  if (started->code != 150 && started->code != 125) {
    co_return refused("Servidor FTP rejeitou comando " + retr + " (código ", *started, ")");
  }
  co_return ok_status();
}

// Reads the data connection to its end, then the server's closing reply.
asio::awaitable<Result<Bytes>> receive_file(Session& session) {
  for (;;) {
    std::span<std::uint8_t> space = session.buffer.prepare();
    auto [error, count] = co_await session.data.async_read_some(asio::buffer(space.data(), space.size()), kAsTuple);
    session.buffer.commit(count);
    if (count > 0) session.deadline = later_by(Clock::now(), session.config.timeout);
    if (error == asio::error::eof) break;
    if (error) co_return io_failure("Erro durante download de dados FTP: ", error);
  }
  std::error_code ignored;
  session.data.close(ignored);

  Result<ftp::FtpReply> done = co_await read_reply(session);
  if (!done.ok()) co_return std::move(done).error();
  if (done->code != 226 && done->code != 250) {
    co_return refused("Transferência FTP não finalizou com sucesso (código ", *done, ")");
  }
  co_return session.buffer.take();
}

// The file, or the text the attempt's failure is reported with.
using AttemptOutcome = std::variant<Bytes, std::string>;

asio::awaitable<AttemptOutcome> run_attempt(const FtpConfig& config, const ftp::FtpLocation& target) {
  Session session(co_await asio::this_coro::executor, config, target);
  try {
    session.deadline = later_by(Clock::now(), config.timeout);
    auto opened = co_await (open_transfer(session) || watchdog(session.deadline));
    if (opened.index() == 1) co_return timeout_message(session.address);
    if (Status& status = std::get<0>(opened); !status.ok()) co_return status.error().display();

    session.transferring = true;
    session.deadline = later_by(Clock::now(), config.timeout);
    auto received = co_await (receive_file(session) || watchdog(session.deadline));
    if (received.index() == 1) co_return timeout_message(session.address);
    Result<Bytes>& bytes = std::get<0>(received);
    if (!bytes.ok()) co_return bytes.error().display();
    co_return std::move(bytes).value();
  } catch (const std::exception& e) {
    co_return CoreError::transport_client(std::string("Falha inesperada no cliente FTP: ") + e.what()).display();
  }
}

// The result travels in an optional only because co_spawn wants a default value.
asio::awaitable<std::optional<Result<Bytes>>> run_fetch(FtpConfig config, ftp::FtpLocation target) {
  // A cancelled call stops at the next step instead of throwing.
  co_await asio::this_coro::throw_if_cancelled(false);
  asio::steady_timer pause(co_await asio::this_coro::executor);
  std::uint64_t counter = 0;
  std::string last_error;
  for (bool first = true;; first = false) {
    const std::uint64_t before = counter;
    const bool last = counter >= config.max_retries;
    if (!last) ++counter;
    if (!first) {
      pause.expires_after(pause_before(before));
      co_await pause.async_wait(kAsTuple);
      if (co_await cancelled()) co_return CoreError::transport_client(std::move(last_error));
    }
    AttemptOutcome outcome = co_await run_attempt(config, target);
    if (Bytes* bytes = std::get_if<Bytes>(&outcome)) co_return std::move(*bytes);
    last_error = std::move(std::get<std::string>(outcome));
    if (last || co_await cancelled()) co_return CoreError::transport_client(std::move(last_error));
  }
}

}  // namespace

FtpTransport::FtpTransport(FtpConfig config) : config_(std::move(config)) {}

asio::awaitable<Result<Bytes>> FtpTransport::fetch(std::string location) {
  if (ftp::has_forbidden_byte(location)) co_return CoreError::transport_client(ftp::kForbiddenByteMessage);
  ftp::FtpLocation target = ftp::split_location(location, config_.host);
  // The attempt's work and its watchdog share state, so they run on one strand
  // even when the caller's executor is served by several threads.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  try {
    std::optional<Result<Bytes>> result =
        co_await asio::co_spawn(strand, run_fetch(config_, std::move(target)), asio::use_awaitable);
    if (result) co_return std::move(*result);
    co_return CoreError::transport_client("Falha inesperada no cliente FTP: operação cancelada");
  } catch (const std::exception& e) {
    co_return CoreError::transport_client(std::string("Falha inesperada no cliente FTP: ") + e.what());
  }
}

}  // namespace vantora
