/*
 * Downloads one location over HTTP or HTTPS with libcurl, each attempt blocking a detached thread
 * of its own while the awaiting coroutine waits on an eventfd. fetch repeats attempt with doubling
 * pauses until success, a not-published answer, exhausted retries or cancellation. attempt and its
 * thread share a Transfer: the thread fills the outcome, sets done with release order, then writes
 * the eventfd, and the coroutine reads the outcome only after an acquire load of done. perform
 * sets up the handle and turns libcurl codes, the callbacks' Abort reason and the HTTP status into
 * the outcome. When the coroutine leaves early, StopUnlessDone raises stop, which on_progress
 * turns into an abort.
 */
#include "core/infrastructure/transport/https_transport.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <curl/curl.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {
namespace {

using Clock = std::chrono::steady_clock;

// Completion errors, such as operation_aborted on cancellation, come back as a returned error_code
// instead of a thrown exception.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr long kMaxRedirects = 5;
// pause_before doubles this for each retry.
constexpr std::uint64_t kFirstPauseMs = 200;

// Truncates toward zero: 30.9 s gives "30".
std::string seconds_text(std::chrono::nanoseconds span) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

// Why this side ended a transfer early; libcurl only says that a callback refused.
enum class Abort : std::uint8_t { kNone, kStopped, kSilence, kTooLarge, kOutOfMemory };

// What the awaiting coroutine and the transfer's thread share. The thread writes the
// outcome, then `done`, then signals the event descriptor; the coroutine reads the outcome
// only after it has seen `done`.
struct Transfer {
  // The limits are held by value, so the detached thread still has them after the transport and
  // the coroutine are gone.
  explicit Transfer(HttpsConfig limits) : config(std::move(limits)) {}
  // Closes only the original descriptor the thread writes to; the duplicate handed to
  // stream_descriptor belongs to that object.
  ~Transfer() {
    if (event_fd >= 0) close(event_fd);
  }

  const HttpsConfig config;
  // Stays -1 until attempt creates the eventfd, so a failed creation leaves nothing for the
  // destructor to close.
  int event_fd = -1;
  // Only a signal that carries no data, so relaxed order suffices; on_progress polls it.
  std::atomic<bool> stop{false};
  // The release store after perform and the acquire loads make every write to outcome visible
  // before it is read.
  std::atomic<bool> done{false};
  // perform assigns outcome on every path it takes, so this placeholder is always replaced once
  // done is set.
  Result<Bytes> outcome = CoreError::transport_client("");

  // Used on the transfer's thread only.
  Bytes body;
  // Set by the callbacks before they refuse, because libcurl reports only a write error or an
  // abort by callback.
  Abort abort = Abort::kNone;
  // The last received count on_progress saw; perform also uses it to tell a mid-transfer low-speed
  // timeout from a connect timeout.
  curl_off_t bytes_seen = 0;
  Clock::time_point last_byte = Clock::now();
};

// curl_global_init has to run once before any handle is made, whichever transport is built first;
// its result is ignored, and a handle that then fails to initialise is caught in perform.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning anything but `bytes` makes libcurl end the transfer with an error. Example: a limit of
// 100, 90 bytes held and a 20-byte chunk give 110 > 100, so the chunk is refused.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Checked before growing, so the body never exceeds the limit even when the server announced no
  // length.
  if (transfer.body.size() + bytes > transfer.config.max_download_bytes) {
    transfer.abort = Abort::kTooLarge;
    return 0;
  }
  // bad_alloc is turned into an abort so that no exception crosses libcurl's C frames.
  try {
    transfer.body.insert(transfer.body.end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    transfer.abort = Abort::kOutOfMemory;
    return 0;
  }
  return bytes;
}

// Called at least once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
  // A nonzero return aborts the transfer; the checks run in order: stop, the announced size, then
  // silence.
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.stop.load(std::memory_order_relaxed)) {
    transfer.abort = Abort::kStopped;
    return 1;
  }
  // `expected` is the length the server announced, 0 when unknown; refusing here ends the transfer
  // before the body arrives.
  if (expected > 0 && static_cast<std::uint64_t>(expected) > transfer.config.max_download_bytes) {
    transfer.abort = Abort::kTooLarge;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  // Any change in the count restarts the silence clock. Silence is judged only after a body byte
  // has arrived. Example: a 30 s timeout and a last byte at t=10 s make a check at t=41 s abort.
  if (received != transfer.bytes_seen) {
    transfer.bytes_seen = received;
    transfer.last_byte = now;
  } else if (received > 0 && now - transfer.last_byte > transfer.config.timeout) {
    transfer.abort = Abort::kSilence;
    return 1;
  }
  return 0;
}

// `handle` may be null when initialisation fails; perform checks it before use.
struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

// The key header for `location`, "Name: value", or nothing when no key applies or its
// variable is unset or empty.
std::optional<std::string> key_header(const HttpsConfig& config, std::string_view location) {
  // The first key whose origin matches decides; a later, overlapping origin is never considered.
  for (const OriginKey& key : config.origin_keys) {
    if (!location.starts_with(key.origin)) continue;
    const std::string_view rest = location.substr(key.origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?') continue;
    const char* value = std::getenv(key.environment_variable.c_str());
    // With no value, no header is sent, and perform then follows redirects as it does for any
    // location.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return key.header + ": " + value;
  }
  return std::nullopt;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

// Example: 30 s gives 30000. A zero or sub-millisecond span becomes 1 rather than 0, which libcurl
// would read as its default connect timeout.
long milliseconds(std::chrono::nanoseconds span) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
  return static_cast<long>(std::clamp<long long>(ms, 1, 0x7fffffff));
}

// One attempt, blocking the calling thread; the outcome goes into `transfer`.
void perform(Transfer& transfer, const std::string& location) {
  // The handle and the header list are freed on every return from perform, after curl_easy_perform
  // has finished with them.
  EasyHandle easy;
  if (easy.handle == nullptr) {
    transfer.outcome = CoreError::transport_client("Falha ao iniciar o cliente HTTPS (libcurl)");
    return;
  }
  CURL* curl = easy.handle;
  const HttpsConfig& config = transfer.config;
  // libcurl writes its message here during the perform call, so the buffer must stay alive until
  // then.
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, location.c_str());
  // Both the first request and any redirect target are limited to these two schemes.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  HeaderList headers;
  const std::optional<std::string> key = key_header(config, location);
  // With a key, FOLLOWLOCATION stays off, so a 3xx answer comes back as a status and is refused
  // below.
  if (key) {
    headers.list = curl_slist_append(nullptr, key->c_str());
    if (headers.list == nullptr) {
      transfer.outcome = CoreError::transport_client("Falha ao iniciar o cliente HTTPS (libcurl)");
      return;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  } else {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  // Required when libcurl runs off the main thread, so that its timeouts do not rely on signals.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (config.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, config.ca_file->c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "vantora");
  // An empty string accepts every encoding libcurl supports and decodes the body, so on_body
  // counts decoded bytes against the limit.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // Only connecting is bounded by `timeout`; no total time is set, so a long transfer ends only
  // through silence, size or the rate floor.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(config.timeout));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.max_download_bytes));
  if (config.min_rate > 0) {
    // LOW_SPEED_TIME is whole seconds, at least 1: a 60 s window gives 60, and a 500 ms window
    // gives 0, which is raised to 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::min<std::uint64_t>(config.min_rate, 0x7fffffff)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, milliseconds(config.min_rate_window) / 1000));
  }
  // Both callbacks receive the Transfer, which outlives this call because the thread holds a
  // shared_ptr to it.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Without this, libcurl never calls on_progress, and neither stop nor silence would be noticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  const std::string where = "'" + location + "'";
  if (code != CURLE_OK) {
    std::string detail;
    // The callbacks' own reason comes first, because it is more precise than the code libcurl
    // returns for a refusal.
    switch (transfer.abort) {
      case Abort::kStopped:
        detail = "Transferência HTTPS de " + where + " interrompida";
        break;
      case Abort::kSilence:
        detail = "Servidor HTTPS em silêncio por mais de " + seconds_text(config.timeout) +
                 " s durante a transferência de " + where;
        break;
      case Abort::kTooLarge:
        detail = "Resposta HTTPS de " + where + " excede o limite de " +
                 std::to_string(config.max_download_bytes) + " bytes";
        break;
      case Abort::kOutOfMemory:
        detail = "Memória insuficiente para receber " + where + " (" +
                 std::to_string(transfer.body.size()) + " bytes recebidos)";
        break;
      case Abort::kNone:
        if (code == CURLE_FILESIZE_EXCEEDED) {
          detail = "Resposta HTTPS de " + where + " excede o limite de " +
                   std::to_string(config.max_download_bytes) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT && transfer.bytes_seen > 0) {
          detail = "Transferência HTTPS de " + where + " abaixo da taxa mínima de " +
                   std::to_string(config.min_rate) + " bytes/s por " + seconds_text(config.min_rate_window) + " s";
        } else if (code == CURLE_PARTIAL_FILE) {
          detail = "Resposta HTTPS de " + where + " truncada: " + std::to_string(transfer.body.size()) +
                   " bytes recebidos, menos do que o servidor anunciou";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
          detail = "Tempo limite (timeout) excedido ao conectar ao servidor HTTPS de " + where +
                   ". O servidor pode estar sobrecarregado ou inacessível.";
        } else {
          // libcurl's error buffer is preferred when filled, as it is more specific than the
          // generic text for the code.
          detail = "Falha na transferência HTTPS de " + where + ": " +
                   (error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code)));
        }
        break;
    }
    CoreError failure = CoreError::transport_client(std::move(detail));
    // The server announced a length and closed before sending it all: what arrived is a
    // cut-off document, not a server out of reach (still retried, as any transfer).
    if (transfer.abort == Abort::kNone && code == CURLE_PARTIAL_FILE) {
      failure = std::move(failure).with_cause(ErrorCause::kCorruptPayload);
    }
    transfer.outcome = std::move(failure);
    return;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // kNotPublished makes fetch stop retrying at once.
  if (status == 404 || status == 410) {
    transfer.outcome = CoreError::transport_client("Arquivo não publicado em " + where + " (HTTP " +
                                                   std::to_string(status) + ")")
                           .with_cause(ErrorCause::kNotPublished);
    return;
  }
  // Only reached with a key, since without one libcurl follows the redirect itself.
  if (key && status >= 300 && status < 400) {
    transfer.outcome = CoreError::transport_client("Servidor HTTPS redirecionou " + where + " (HTTP " +
                                                   std::to_string(status) +
                                                   "); a chave de API só é enviada ao próprio serviço");
    return;
  }
  // Any other status of 400 or above is a plain transport error, which fetch retries.
  if (status >= 400) {
    transfer.outcome =
        CoreError::transport_client("Servidor HTTPS respondeu " + std::to_string(status) + " para " + where);
    return;
  }
  transfer.outcome = std::move(transfer.body);
}

// Stops the transfer when the awaiting coroutine gives up on it (cancelled or destroyed).
struct StopUnlessDone {
  std::shared_ptr<Transfer> transfer;
  // Runs on every exit of attempt; when the thread has already set done, it changes nothing.
  ~StopUnlessDone() {
    if (!transfer->done.load(std::memory_order_acquire)) transfer->stop.store(true, std::memory_order_relaxed);
  }
};

// Example: retries 0, 1 and 2 give 200, 400 and 800 ms; the shift is capped at 20, so the pause
// never exceeds 200 << 20 ms.
std::chrono::milliseconds pause_before(std::uint64_t retry) {
  return std::chrono::milliseconds(kFirstPauseMs << std::min<std::uint64_t>(retry, 20));
}

}  // namespace

HttpsTransport::HttpsTransport(HttpsConfig config) : config_(std::move(config)) { initialise_curl_once(); }

asio::awaitable<Result<Bytes>> HttpsTransport::attempt(const std::string& location) const {
  // Shared ownership keeps the Transfer alive for the thread after the coroutine has gone.
  auto transfer = std::make_shared<Transfer>(config_);
  transfer->event_fd = eventfd(0, EFD_CLOEXEC);
  if (transfer->event_fd < 0) co_return CoreError::port_io_errno(errno);
  // The duplicate goes to asio, which closes it when the coroutine leaves, while the thread still
  // writes to the original; without it the thread could write to a closed or reused descriptor. On
  // failure, ~Transfer closes the original.
  const int watched = dup(transfer->event_fd);
  if (watched < 0) co_return CoreError::port_io_errno(errno);
  asio::posix::stream_descriptor signal(co_await asio::this_coro::executor, watched);
  // Created before the thread starts, so that any exit from here on stops an unfinished transfer.
  StopUnlessDone guard{transfer};
  // The lambda holds its own shared_ptr and a copy of the location; nothing joins the thread.
  std::thread([transfer, location] {
    perform(*transfer, location);
    // Must follow perform and precede the write, so the coroutine never wakes before the outcome
    // is published.
    transfer->done.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(transfer->event_fd, &one, sizeof one);
  }).detach();
  std::uint64_t count = 0;
  // Completes when the thread writes the counter, or with an error when the wait is cancelled.
  auto [error, read] = co_await signal.async_read_some(asio::buffer(&count, sizeof count), kAsTuple);
  // After an error the outcome may not exist yet; the guard then raises stop as this coroutine
  // returns.
  if (error || !transfer->done.load(std::memory_order_acquire)) {
    co_return CoreError::transport_client("Transferência HTTPS de '" + location + "' interrompida");
  }
  // Safe to move, because the thread no longer touches the outcome once done is set.
  co_return std::move(transfer->outcome);
}

asio::awaitable<Result<Bytes>> HttpsTransport::fetch(std::string location) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  // `retry` counts the attempts after the first: with max_retries 3, at most 4 attempts run.
  for (std::uint64_t retry = 0;; ++retry) {
    Result<Bytes> outcome = co_await attempt(location);
    // Every other failure, kCorruptPayload included, is retried.
    const bool final = outcome.ok() || outcome.error().cause() == ErrorCause::kNotPublished ||
                       retry >= config_.max_retries;
    // Checked after each attempt, so a cancelled fetch returns without pausing.
    asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (final || state.cancelled() != asio::cancellation_type::none) co_return outcome;
    pause.expires_after(pause_before(retry));
    // The wait's error is ignored; the loop goes on to the next attempt.
    co_await pause.async_wait(kAsTuple);
  }
}

}  // namespace vantora
