// The engine's network port: one operation that downloads a whole file into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"

namespace vantora {

using Bytes = std::vector<std::uint8_t>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Completes with the complete content of the file at `location`, or an error.
  virtual asio::awaitable<Result<Bytes>> fetch(std::string location) = 0;
};

}  // namespace vantora
