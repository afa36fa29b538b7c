// What an ingestion received and did, for its provenance record: the payloads the
// transport delivered, their digest, and the names of the steps that ran.
//
// Payload digest. One payload: the SHA-256 of its bytes exactly as received (the `.dbc`
// before explosion, the CSV before parsing), so `sha256sum` of the same file agrees.
// Several payloads (an ingestion that downloads more than one file, or a mirror after a
// partial primary): the SHA-256 of the text made of one line per payload, in the order
// they arrived, "<hex digest><two spaces><location>\n" -- the `sha256sum` listing of
// those files, which names every payload and reproduces from them alone. No payload
// (the data came from a snapshot): the empty text, since no bytes were received.
//
// Step names, in the order they run:
//   "download"           the primary location delivered a payload
//   "download_mirror"    a mirror delivered the payload after the primary failed
//   "cache_reuse"        a payload came from the download cache, the server's listing
//                        showing the file unchanged (its digest is that of the bytes served)
//   "cache_offline"      a payload came from the download cache because its server could
//                        not be reached
//   "snapshot_fallback"  every download failed and a stored snapshot was served
//   "explode_dbc"        a payload was a compressed `.dbc` file
//   "decode"             the payload was read into columns (DBF, CSV, ...)
//   "map"                the columns were mapped into the source's canonical schema
//   "h3"                 the H3 cell column was added
//   "csap_enrichment"    the primary-care-sensitive condition columns were added
//   "snapshot_write"     the result was stored as a snapshot
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

struct ReceivedPayload {
  std::string location;
  std::string sha256;
  std::uint64_t size = 0;
};

// The payloads received, shared between the recording transport and the pipeline.
class PayloadLog {
 public:
  void add(ReceivedPayload payload);
  std::vector<ReceivedPayload> payloads() const;
  // The digest defined above.
  Result<std::string> digest() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ReceivedPayload> payloads_;
};

// The digest defined above, for payloads already listed.
Result<std::string> payload_digest(const std::vector<ReceivedPayload>& payloads);

// Forwards to `inner` and logs the digest of every payload delivered whole: a payload
// handed over in pieces is digested as the pieces pass.
class PayloadRecordingTransport final : public Transport {
 public:
  PayloadRecordingTransport(std::shared_ptr<Transport> inner, std::shared_ptr<PayloadLog> log);

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;
  asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink) override;
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override;

 private:
  std::shared_ptr<Transport> inner_;
  std::shared_ptr<PayloadLog> log_;
};

// True when `location` names a compressed DATASUS file (".dbc", any case).
bool names_dbc_file(std::string_view location);

}  // namespace vantora
