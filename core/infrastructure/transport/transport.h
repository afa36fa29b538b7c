// The engine's network port: download a whole file into memory, and list a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/infrastructure/transport/directory_listing.h"

namespace vantora {

using Bytes = std::vector<std::uint8_t>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Completes with the complete content of the file at `location`, or an error.
  virtual asio::awaitable<Result<Bytes>> fetch(std::string location) = 0;
  // Completes with the entries of the directory at `location` (a path ending in "/"), or
  // an error. A transport that cannot list says so with a transport client error.
  virtual asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location);
};

}  // namespace vantora
