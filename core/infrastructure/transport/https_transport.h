// HTTPS (and HTTP) downloads through libcurl, for the publishers that serve their data
// over the web: the same contract as the FTP transport (one whole file into memory, or an
// error), the same limits, the same error kinds.
//
// Certificates are always verified (the system's authorities, or `ca_file` when set: tests
// trust their own authority that way); redirects are followed, at most five; proxies come
// from the usual environment variables, as libcurl reads them.
//
// Limits of one attempt:
//  - connecting (name lookup and TLS included) ends within `timeout`;
//  - the transfer may stay silent at most `timeout`, and must average at least `min_rate`
//    bytes per second over every `min_rate_window` (0 turns that floor off);
//  - a body longer than `max_download_bytes` is refused, before any of it arrives when the
//    server announces its length; response headers are bounded by libcurl itself.
//
// Outcomes (transport client errors, kind kTransportClient):
//   HTTP 404 and 410 are "not published" (ErrorCause::kNotPublished) and are not retried;
//   any other status of 400 and above, and every connection, TLS or limit failure, is
//   retried `max_retries` times after pauses of 200, 400, 800 ms. A body that ends before
//   the length the server announced is also retried, and in the end carries the cause
//   kCorruptPayload.
//
// Keys: a request to an origin listed in `origin_keys` carries that origin's header with
// the value of its environment variable, read at each attempt; a request elsewhere never
// carries it. Such a request follows no redirect (libcurl would resend the header to the
// new host): a 3xx answer is a failure. The key's value appears in no error text.
//
// Each transfer runs on a thread of its own, so the executor that awaits it never blocks;
// an awaiting coroutine that is cancelled or destroyed stops its transfer within a
// second, and the thread cleans up after itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/infrastructure/transport/transport.h"

namespace vantora {

// A header a web service requires on every request, with a key the user keeps in an
// environment variable.
struct OriginKey {
  // Scheme and host, as "https://api.openaq.org": a location matches when it continues
  // with "/", "?" or nothing.
  std::string origin;
  std::string header;
  std::string environment_variable;
};

struct HttpsConfig {
  std::chrono::nanoseconds timeout = std::chrono::seconds(30);
  std::uint64_t max_retries = 3;
  std::uint64_t min_rate = 1024;
  std::chrono::nanoseconds min_rate_window = std::chrono::seconds(60);
  std::uint64_t max_download_bytes = std::uint64_t{4} << 30;
  // A file of trusted authorities in PEM, instead of the system's.
  std::optional<std::string> ca_file;
  std::vector<OriginKey> origin_keys;
};

class HttpsTransport final : public Transport {
 public:
  explicit HttpsTransport(HttpsConfig config);
  asio::awaitable<Result<Bytes>> fetch(std::string location) override;

 private:
  asio::awaitable<Result<Bytes>> attempt(const std::string& location) const;

  HttpsConfig config_;
};

}  // namespace vantora
