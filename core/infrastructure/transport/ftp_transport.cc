#include "core/infrastructure/transport/ftp_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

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
#include "core/infrastructure/transport/host_lookup.h"
#include "core/infrastructure/transport/rate_floor.h"
#include "core/infrastructure/transport/size_bound.h"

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
// "Requested action not taken. File unavailable": the file is not there.
constexpr std::uint16_t kFileUnavailable = 550;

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

CoreError unexpected_failure(std::string_view what) {
  return CoreError::transport_client("Falha inesperada no cliente FTP: " + std::string(what));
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

// Where a download's bytes go when they are handed over as they arrive, and what
// became of the handing over: it outlives the attempts, since once bytes have been
// handed over no attempt may start again.
struct Delivery {
  const ChunkSink* sink = nullptr;  // null: the bytes are kept and returned whole
  bool delivered = false;
  std::optional<CoreError> sink_failure;
};

// Everything one attempt owns. Both connections close when it goes away.
struct Session {
  Session(const asio::any_io_executor& executor, const FtpConfig& config, const ftp::FtpLocation& target,
          Delivery& delivery)
      : control(executor),
        data(executor),
        config(config),
        target(target),
        address(target.host + ":" + std::to_string(config.port)),
        delivery(delivery) {}

  tcp::socket control;
  tcp::socket data;
  const FtpConfig& config;
  const ftp::FtpLocation& target;
  // "{host}:{port}", as the messages name the server.
  std::string address;
  // When the watchdog abandons the current stage. Fixed for the dialogue and for
  // the final reply; during the transfer every byte received moves it to `timeout`
  // from now.
  Clock::time_point deadline;
  // The file's size as the server announced it (SIZE, or the go-ahead for RETR).
  std::optional<std::uint64_t> announced;
  // Bytes of the file received so far, for the rate floor.
  std::uint64_t received = 0;
  // For a listing, the command the server answered, which says how to read the data.
  ftp::ListingFormat format = ftp::ListingFormat::kMlsd;
  ftp::ReplyAssembler assembler;
  Delivery& delivery;
};

std::string seconds_text(std::chrono::nanoseconds span) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(span).count());
  return text;
}

std::string too_slow_message(const Session& session, double rate) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.0f", rate);
  return "Transferência FTP abaixo da taxa mínima do servidor FTP '" + session.address + "': " + shown +
         " bytes/s nos últimos " + seconds_text(session.config.min_rate_window) + " s (mínimo " +
         std::to_string(session.config.min_rate) + " bytes/s)";
}

// Completes, with the text the attempt is reported with, when `session.deadline`
// has passed (the deadline may move while it waits) or when `floor` finds the
// transfer too slow; or, text empty, when it is cancelled because the work it guards
// has finished.
asio::awaitable<std::string> watchdog(const Session& session, RateFloor* floor) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= session.deadline) co_return timeout_message(session.address);
    if (floor != nullptr && floor->too_slow(now, session.received)) {
      co_return CoreError::transport_client(too_slow_message(session, floor->last_rate())).display();
    }
    timer.expires_at(floor == nullptr ? session.deadline : std::min(session.deadline, floor->next_check()));
    auto [error] = co_await timer.async_wait(kAsTuple);
    if (error) co_return std::string();
  }
}

// The work a watchdog guards must complete, not throw: asio's `||` waits for the
// other side when one side throws, so an exception would surface as a timeout.
template <typename T>
asio::awaitable<Result<T>> without_exceptions(asio::awaitable<Result<T>> work) {
  try {
    co_return co_await std::move(work);
  } catch (const std::bad_alloc&) {
    co_return CoreError::transport_client("Memória insuficiente no cliente FTP");
  } catch (const std::exception& e) {
    co_return unexpected_failure(e.what());
  }
}

// Tries `endpoints` in order; the last failure counts.
asio::awaitable<std::error_code> connect_to(tcp::socket& socket, const Endpoints& endpoints) {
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

// From connecting to the binary type: the part of the dialogue every call has.
asio::awaitable<Status> open_control(Session& session) {
  const std::string& host = session.target.host;
  auto [lookup_error, endpoints] = co_await lookup_host(host, session.config.port);
  std::error_code control_error = lookup_error;
  if (!control_error) control_error = co_await connect_to(session.control, endpoints);
  if (control_error) {
    co_return io_failure("Falha ao conectar canal de controle " + session.address + ": ", control_error);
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
  co_return ok_status();
}

// PASV and the data connection, opened before the command that uses it.
asio::awaitable<Status> open_data(Session& session) {
  const std::string& host = session.target.host;
  Result<ftp::FtpReply> pasv = co_await converse(session, kPasvCommand);
  if (!pasv.ok()) co_return std::move(pasv).error();
  if (pasv->code != 227) co_return refused("Servidor FTP não aceitou comando PASV (código ", *pasv, ")");
  Result<std::uint16_t> data_port = ftp::pasv_data_port(pasv->text);
  if (!data_port.ok()) co_return std::move(data_port).error();

  // The announced address is ignored: behind NAT it is often private or wrong,
  // and trusting it would let a server direct the client at any host. The data
  // connection goes to the very server the control connection reached.
  std::error_code data_error;
  const tcp::endpoint server = session.control.remote_endpoint(data_error);
  if (!data_error) {
    data_error = co_await connect_to(
        session.data, Endpoints::create(tcp::endpoint(server.address(), *data_port), host,
                                        std::to_string(*data_port)));
  }
  if (data_error) {
    co_return io_failure("Falha ao conectar canal de dados FTP em " + host + ":" + std::to_string(*data_port) + ": ",
                         data_error);
  }
  co_return ok_status();
}

// From connecting up to the server's go-ahead for the file's transfer.
asio::awaitable<Status> open_transfer(Session& session) {
  Status control = co_await open_control(session);
  if (!control.ok()) co_return control;

  const std::string file = "/" + session.target.file;
  Result<ftp::FtpReply> size = co_await converse(session, "SIZE " + file + "\r\n");
  if (!size.ok()) co_return std::move(size).error();
  if (size->code == kFileUnavailable) {
    co_return refused("Servidor FTP rejeitou comando SIZE " + file + " (código ", *size, ")")
        .with_cause(ErrorCause::kNotPublished);
  }
  session.announced = ftp::size_reply_bytes(*size);
  if (session.announced && *session.announced > session.config.max_download_bytes) {
    co_return announced_too_large(*session.announced, session.config.max_download_bytes);
  }

  Status data = co_await open_data(session);
  if (!data.ok()) co_return data;

  const std::string retr = "RETR " + file;
  Result<ftp::FtpReply> started = co_await converse(session, retr + "\r\n");
  if (!started.ok()) co_return std::move(started).error();
  if (started->code != 150 && started->code != 125) {
    CoreError error = refused("Servidor FTP rejeitou comando " + retr + " (código ", *started, ")");
    if (started->code == kFileUnavailable) co_return std::move(error).with_cause(ErrorCause::kNotPublished);
    co_return error;
  }
  if (!session.announced) session.announced = ftp::retr_reply_bytes(started->text);
  co_return ok_status();
}

// The listing commands in the order they are tried: MLSD says exactly what each entry
// is, LIST says it in text meant for people, NLST gives names only.
struct ListingCommand {
  std::string_view word;
  ftp::ListingFormat format;
};
constexpr ListingCommand kListingCommands[] = {
    {"MLSD", ftp::ListingFormat::kMlsd},
    {"LIST", ftp::ListingFormat::kList},
    {"NLST", ftp::ListingFormat::kNlst},
};

// "Command not recognized", "syntax error in parameters", "not implemented", "not
// implemented for that parameter": the server will not take this command for this
// directory, and the next one is worth a try. 501 is here because some servers
// (pyftpdlib) answer MLSD of a missing directory with it, and LIST with 550.
bool lacks_command(std::uint16_t code) { return code == 500 || code == 501 || code == 502 || code == 504; }

// From connecting up to the server's go-ahead for a listing. Each command gets a data
// connection of its own, since a server ties a passive port to the one transfer that
// follows it.
asio::awaitable<Status> open_listing(Session& session) {
  Status control = co_await open_control(session);
  if (!control.ok()) co_return control;
  const std::string directory = "/" + session.target.file;
  std::optional<CoreError> refusal;
  for (const ListingCommand& command : kListingCommands) {
    std::error_code ignored;
    session.data.close(ignored);
    Status data = co_await open_data(session);
    if (!data.ok()) co_return data;
    const std::string line = std::string(command.word) + " " + directory;
    Result<ftp::FtpReply> started = co_await converse(session, line + "\r\n");
    if (!started.ok()) co_return std::move(started).error();
    if (started->code == 150 || started->code == 125) {
      session.format = command.format;
      co_return ok_status();
    }
    CoreError error = refused("Servidor FTP rejeitou comando " + line + " (código ", *started, ")");
    if (started->code == kFileUnavailable) co_return std::move(error).with_cause(ErrorCause::kNotPublished);
    if (!lacks_command(started->code)) co_return error;
    refusal = std::move(error);
  }
  co_return std::move(*refusal);
}

// Reads the data connection to its end, handing each read to the delivery's sink and
// refusing more than `limit` bytes with the error `too_large` gives.
asio::awaitable<Result<Bytes>> hand_over_data(Session& session, std::uint64_t limit,
                                              CoreError (*too_large)(const Session&)) {
  std::vector<std::uint8_t> piece(DownloadBuffer::kMaxRead);
  for (;;) {
    auto [error, count] = co_await session.data.async_read_some(asio::buffer(piece), kAsTuple);
    session.received += count;
    if (session.received > limit) co_return too_large(session);
    if (count > 0) {
      session.delivery.delivered = true;
      Status taken = (*session.delivery.sink)(std::span(piece).first(count));
      if (!taken.ok()) {
        session.delivery.sink_failure = taken.error();
        co_return std::move(taken).error();
      }
      // The consumer's work on a piece is not the server's silence.
      session.deadline = later_by(Clock::now(), session.config.timeout);
    }
    if (error == asio::error::eof) break;
    if (error) co_return io_failure("Erro durante download de dados FTP: ", error);
  }
  std::error_code ignored;
  session.data.close(ignored);
  co_return Bytes{};
}

// Reads the data connection to its end, refusing more than `limit` bytes with the error
// `too_large` gives; handed over piece by piece when the call has a sink.
asio::awaitable<Result<Bytes>> receive_data(Session& session, std::uint64_t limit,
                                            CoreError (*too_large)(const Session&)) {
  if (session.delivery.sink != nullptr) co_return co_await hand_over_data(session, limit, too_large);
  const auto size_bound = [](std::uint64_t bytes) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, DownloadBuffer::kUnlimited));
  };
  DownloadBuffer buffer(size_bound(limit), size_bound(session.announced.value_or(0)));
  for (;;) {
    Result<std::span<std::uint8_t>> space = buffer.prepare();
    if (!space.ok()) co_return std::move(space).error();
    auto [error, count] = co_await session.data.async_read_some(asio::buffer(space->data(), space->size()), kAsTuple);
    buffer.commit(count);
    session.received = buffer.size();
    if (count > 0) session.deadline = later_by(Clock::now(), session.config.timeout);
    if (session.received > limit) co_return too_large(session);
    if (error == asio::error::eof) break;
    if (error) co_return io_failure("Erro durante download de dados FTP: ", error);
  }
  std::error_code ignored;
  session.data.close(ignored);
  co_return buffer.take();
}

// The server's closing reply after the data.
asio::awaitable<Status> read_final_reply(Session& session) {
  Result<ftp::FtpReply> done = co_await read_reply(session);
  if (!done.ok()) co_return std::move(done).error();
  if (done->code != 226 && done->code != 250) {
    co_return refused("Transferência FTP não finalizou com sucesso (código ", *done, ")");
  }
  co_return ok_status();
}

// Why an attempt failed: its error text, and what the failure means for retrying.
struct AttemptFailure {
  std::string text;
  ErrorCause cause = ErrorCause::kUnspecified;
};

AttemptFailure failure_of(const CoreError& error) { return {error.display(), error.cause()}; }

// What a call transfers: a file, or a directory's listing.
struct TransferKind {
  // The dialogue up to the server's go-ahead.
  asio::awaitable<Status> (*open)(Session&);
  // The most bytes the transfer may bring, known once `open` has run.
  std::uint64_t (*limit)(const Session&);
  CoreError (*too_large)(const Session&);
};

const TransferKind kFileTransfer{
    open_transfer,
    [](const Session& session) { return transfer_limit(session.announced, session.config.max_download_bytes); },
    [](const Session& session) { return transfer_too_large(session.announced, session.config.max_download_bytes); },
};

const TransferKind kListingTransfer{
    open_listing,
    [](const Session& session) { return std::uint64_t{session.config.listing_limits.max_bytes}; },
    [](const Session& session) {
      return CoreError::transport_client(ftp::listing_too_large_message(session.config.listing_limits.max_bytes));
    },
};

// What an attempt brought: the bytes, and for a listing the form they are in.
struct Received {
  Bytes bytes;
  ftp::ListingFormat format = ftp::ListingFormat::kMlsd;
};

// The bytes, or why the attempt failed.
using AttemptOutcome = std::variant<Received, AttemptFailure>;

asio::awaitable<AttemptOutcome> run_attempt(const FtpConfig& config, const ftp::FtpLocation& target,
                                            const TransferKind& kind, Delivery& delivery) {
  Session session(co_await asio::this_coro::executor, config, target, delivery);
  try {
    session.deadline = later_by(Clock::now(), config.timeout);
    auto opened = co_await (without_exceptions(kind.open(session)) || watchdog(session, nullptr));
    if (opened.index() == 1) co_return AttemptFailure{std::move(std::get<1>(opened))};
    if (Status& status = std::get<0>(opened); !status.ok()) co_return failure_of(status.error());

    RateFloor floor(config.min_rate, config.min_rate_window, Clock::now());
    session.deadline = later_by(Clock::now(), config.timeout);
    auto received = co_await (without_exceptions(receive_data(session, kind.limit(session), kind.too_large)) ||
                              watchdog(session, &floor));
    if (received.index() == 1) co_return AttemptFailure{std::move(std::get<1>(received))};
    Result<Bytes>& bytes = std::get<0>(received);
    if (!bytes.ok()) co_return failure_of(bytes.error());

    // However the server spreads the bytes of its closing reply, it gets this long.
    session.deadline = later_by(Clock::now(), config.timeout);
    auto finished = co_await (without_exceptions(read_final_reply(session)) || watchdog(session, nullptr));
    if (finished.index() == 1) co_return AttemptFailure{std::move(std::get<1>(finished))};
    if (Status& status = std::get<0>(finished); !status.ok()) co_return failure_of(status.error());
    co_return Received{std::move(bytes).value(), session.format};
  } catch (const std::exception& e) {
    co_return failure_of(unexpected_failure(e.what()));
  }
}

// The result travels in an optional only because co_spawn wants a default value.
asio::awaitable<std::optional<Result<Received>>> run_call(FtpConfig config, ftp::FtpLocation target,
                                                         const TransferKind& kind, Delivery* delivery) {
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
    AttemptOutcome outcome = co_await run_attempt(config, target, kind, *delivery);
    if (Received* received = std::get_if<Received>(&outcome)) co_return std::move(*received);
    AttemptFailure& failure = std::get<AttemptFailure>(outcome);
    // A consumer that has taken bytes cannot take them again from a new attempt.
    if (delivery->sink_failure) co_return std::move(*delivery->sink_failure);
    if (delivery->delivered) co_return CoreError::transport_client(std::move(failure.text));
    if (failure.cause == ErrorCause::kNotPublished) {
      co_return CoreError::transport_client(std::move(failure.text)).with_cause(ErrorCause::kNotPublished);
    }
    last_error = std::move(failure.text);
    if (last || co_await cancelled()) co_return CoreError::transport_client(std::move(last_error));
  }
}

}  // namespace

FtpTransport::FtpTransport(FtpConfig config) : config_(std::move(config)) {}

namespace {

// One call with its retries, on a strand of the caller's executor: the attempt's work
// and its watchdog share state, so they must not run at once even when the executor
// is served by several threads.
asio::awaitable<Result<Received>> call(const FtpConfig& config, const std::string& location,
                                       const TransferKind& kind, Delivery* delivery) {
  if (ftp::has_forbidden_byte(location)) co_return CoreError::transport_client(ftp::kForbiddenByteMessage);
  ftp::FtpLocation target = ftp::split_location(location, config.host);
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  try {
    std::optional<Result<Received>> result =
        co_await asio::co_spawn(strand, run_call(config, std::move(target), kind, delivery), asio::use_awaitable);
    if (result) co_return std::move(*result);
    co_return unexpected_failure("operação cancelada");
  } catch (const std::exception& e) {
    co_return unexpected_failure(e.what());
  }
}

std::int64_t seconds_since_epoch() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

asio::awaitable<Result<Bytes>> FtpTransport::fetch(std::string location) {
  Delivery keep_whole;
  Result<Received> received = co_await call(config_, location, kFileTransfer, &keep_whole);
  if (!received.ok()) co_return std::move(received).error();
  co_return std::move(received->bytes);
}

asio::awaitable<Status> FtpTransport::fetch_into(std::string location, ChunkSink sink) {
  Delivery delivery{.sink = &sink};
  Result<Received> done = co_await call(config_, location, kFileTransfer, &delivery);
  if (!done.ok()) co_return std::move(done).error();
  co_return ok_status();
}

asio::awaitable<Result<std::vector<ftp::ListingEntry>>> FtpTransport::list(std::string location) {
  Delivery keep_whole;
  Result<Received> received = co_await call(config_, location, kListingTransfer, &keep_whole);
  if (!received.ok()) co_return std::move(received).error();
  const std::string_view text(reinterpret_cast<const char*>(received->bytes.data()), received->bytes.size());
  Result<ftp::DirectoryListing> listing =
      ftp::parse_listing(text, received->format, ftp::ListingOptions{config_.listing_limits, seconds_since_epoch()});
  if (!listing.ok()) co_return std::move(listing).error();
  co_return std::move(listing->entries);
}

}  // namespace vantora
