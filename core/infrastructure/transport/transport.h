// The engine's network port: download a whole file into memory, or hand it to a
// consumer piece by piece as it arrives, and list a directory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/infrastructure/transport/directory_listing.h"

namespace vantora {

using Bytes = std::vector<std::uint8_t>;

// Receives the next piece of a file; the bytes are valid during the call. A failure
// ends the download and is what the download then completes with, unchanged.
using ChunkSink = std::function<Status(std::span<const std::uint8_t>)>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Completes with the complete content of the file at `location`, or an error.
  virtual asio::awaitable<Result<Bytes>> fetch(std::string location) = 0;
  // Hands the file at `location` to `sink` in order, in pieces as they arrive, and
  // completes once the last piece has been taken, or with an error. A failure before
  // the first piece may be retried as fetch() retries; after it the call ends, since
  // the consumer has already taken bytes. This default fetches the whole file and
  // hands it over as one piece.
  virtual asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink);
  // Completes with the entries of the directory at `location` (a path ending in "/"), or
  // an error. A transport that cannot list says so with a transport client error.
  virtual asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location);
};

}  // namespace vantora
