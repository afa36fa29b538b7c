/*
 * Records what a transport delivers, for an ingestion's provenance. PayloadRecordingTransport
 * wraps another transport and hashes each payload it delivers, whether whole or as its pieces
 * pass. It then appends the location, hex digest and size to a shared PayloadLog, whose mutex lets
 * concurrent fetches add entries. payload_digest folds the logged list into one digest. Listings
 * pass through without being recorded.
 */
#include "core/pipeline/payload_record.h"

#include <utility>

#include "core/domain/ascii_case.h"
#include "core/infrastructure/provenance/sha256.h"

namespace vantora {

void PayloadLog::add(ReceivedPayload payload) {
  const std::lock_guard lock(mutex_);
  payloads_.push_back(std::move(payload));
}

// Returns a copy taken under the lock, so callers can read it while fetches keep adding.
std::vector<ReceivedPayload> PayloadLog::payloads() const {
  const std::lock_guard lock(mutex_);
  return payloads_;
}

Result<std::string> PayloadLog::digest() const { return payload_digest(payloads()); }

// Two payloads a then b hash the text "<hex a>  <loc a>\n<hex b>  <loc b>\n", so arrival order
// changes the digest.
Result<std::string> payload_digest(const std::vector<ReceivedPayload>& payloads) {
  if (payloads.empty()) return std::string();
  // A single payload's digest is returned as is, not hashed again, so it equals the file's own
  // SHA-256.
  if (payloads.size() == 1) return payloads.front().sha256;
  std::string listing;
  for (const ReceivedPayload& payload : payloads) {
    listing.append(payload.sha256).append("  ").append(payload.location).append("\n");
  }
  return sha256_hex(std::string_view(listing));
}

PayloadRecordingTransport::PayloadRecordingTransport(std::shared_ptr<Transport> inner,
                                                     std::shared_ptr<PayloadLog> log)
    : inner_(std::move(inner)), log_(std::move(log)) {}

asio::awaitable<Result<Bytes>> PayloadRecordingTransport::fetch(std::string location) {
  // The lvalue `location` is copied into the by-value parameter, so it is still held for the log
  // entry below.
  Result<Bytes> bytes = co_await inner_->fetch(location);
  if (bytes.ok()) {
    Result<std::string> digest = sha256_hex(std::span<const std::uint8_t>(*bytes));
    // A hashing failure replaces the fetched bytes with its error.
    if (!digest.ok()) co_return std::move(digest).error();
    // Only successful fetches are logged.
    log_->add({std::move(location), std::move(digest).value(), bytes->size()});
  }
  co_return bytes;
}

asio::awaitable<Status> PayloadRecordingTransport::fetch_into(std::string location, ChunkSink sink) {
  Sha256 digest;
  std::uint64_t size = 0;
  // The lambda holds `digest` and `size` by reference, which stay alive because the co_await
  // finishes here; each piece is hashed before the sink sees it, and the sink's status is passed
  // back.
  Status delivered = co_await inner_->fetch_into(location, [&](std::span<const std::uint8_t> piece) {
    digest.update(piece.data(), piece.size());
    size += piece.size();
    return sink(piece);
  });
  // A failed delivery logs nothing, even when some pieces already reached the sink.
  if (!delivered.ok()) co_return delivered;
  Result<std::string> hex = digest.finish_hex();
  if (!hex.ok()) co_return std::move(hex).error();
  log_->add({std::move(location), std::move(hex).value(), size});
  co_return ok_status();
}

asio::awaitable<Result<std::vector<ftp::ListingEntry>>> PayloadRecordingTransport::list(std::string location) {
  co_return co_await inner_->list(std::move(location));
}

// Matches any letter case, so both "A.DBC" and "a.dbc" count.
bool names_dbc_file(std::string_view location) { return ends_with_ignoring_ascii_case(location, ".dbc"); }

}  // namespace vantora
