// The engine's transport: an anonymous, passive-mode FTP client that downloads one
// file into memory, with limits that make every attempt end and a fixed number of
// retries.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "core/infrastructure/transport/ftp_config.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

// fetch(location) accepts "ftp://host/path", "/path" or "path"; the last two use
// the configured host. One call makes up to 1 + max_retries attempts, pausing
// 200, 400, 800 ms ... before the second, third, fourth ... of them. An attempt:
//
//   connect to host:port   greeting 220   USER anonymous (230 done, 331 then PASS)
//   TYPE I (200)   SIZE /path (213 gives the size; 550 ends the call)   PASV (227)
//   data connection to the control connection's address:<announced port>
//   RETR /path (150 or 125)   read data to its end   final reply (226 or 250)
//
// The data connection goes to the server the control connection reached, whatever
// address the PASV reply announces. Any answer to SIZE but 213 and 550 leaves the
// size unknown; a go-ahead for RETR saying "(n bytes)" then gives it.
//
// Limits (FtpConfig says which value sets each):
//  - name lookup, connecting and the dialogue up to the go-ahead for RETR: `timeout`
//    from the attempt's start; a lookup the system resolver never finishes is left
//    behind at that moment;
//  - during the transfer: a silence of `timeout`, and an average rate under
//    `min_rate` over the last `min_rate_window`, once the transfer has run that long;
//  - the transfer's size: transfer_limit() of size_bound.h; a file announced larger than
//    `max_download_bytes` is refused before its transfer starts;
//  - the final reply: `timeout` from the end of the data, fixed;
//  - the memory: a download that finds none for its buffer fails with its own
//    message, as any other failure of the attempt.
// A timeout is reported as "Tempo limite (timeout) ..."; the other limits as
// transport client errors naming the limit. A 550 to SIZE or RETR means the file is
// not published: the call ends at once with that error, marked
// ErrorCause::kNotPublished, since asking again within seconds will not change it.
// Every other failure is retried. Once every attempt has failed, the call returns a
// transport client error carrying the last attempt's error text.
//
// list(location) takes the same location forms, naming a directory ("ftp://host/a/b/",
// "/a/b/"). It opens the session as fetch does (no SIZE), then asks for the listing
// with MLSD; a server that will not take it (500, 501, 502, 504) is asked with LIST, then NLST, each
// on a fresh data connection. The data is read under the same silence and rate limits,
// bounded by listing_limits.max_bytes, and parsed (directory_listing.h) with the
// system clock's "now"; a listing past either listing limit fails with the parser's
// error and is not retried. A 550 on the directory ends the call at once, marked
// ErrorCause::kNotPublished; other failures are retried as for fetch.
//
// fetch_into(location, sink) runs the same attempts but hands each read of the data
// connection to `sink` as it arrives instead of keeping the file; the limits are the
// same. An attempt that fails before any byte reached the sink is retried as above;
// once the sink has taken bytes, a failure ends the call with the attempt's error
// text, and the sink's own failure ends it with that failure, unchanged.
//
// The transport is immutable: several fetches may run at once, on any executor,
// including an io_context run by several threads.
class FtpTransport final : public Transport {
 public:
  explicit FtpTransport(FtpConfig config);

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override;
  asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink) override;

  const FtpConfig& config() const noexcept { return config_; }

 private:
  FtpConfig config_;
};

}  // namespace vantora
