// The engine's decompression port: a `.dbc` container in, the DBF image out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/domain/error.h"

namespace vantora {

class Decompressor {
 public:
  virtual ~Decompressor() = default;
  virtual Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input) const = 0;
};

}  // namespace vantora
