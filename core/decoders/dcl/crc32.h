// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial value and
// final complement 0xFFFFFFFF): the checksum a `.dbc` container stores after its
// DBF header. Fed piece by piece, so a caller can checksum bytes as it produces them.
#pragma once

#include <cstdint>
#include <span>

namespace vantora {

class Crc32 {
 public:
  void update(std::span<const std::uint8_t> bytes) noexcept;
  std::uint32_t value() const noexcept { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

// The checksum of one piece of bytes.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace vantora
