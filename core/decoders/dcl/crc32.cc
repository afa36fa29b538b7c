#include "core/decoders/dcl/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace vantora {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Eight tables: table[0] advances the register by one byte; table[k][b] is the
// effect of byte b followed by k zero bytes, so eight input bytes fold into the
// register with eight lookups and no dependency between them.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) ? (r >> 1) ^ kPolynomial : r >> 1;
    t[0][b] = r;
  }
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
  }
  return t;
}

constexpr Tables kTables = make_tables();

// One byte; the tail of a piece goes this way.
inline std::uint32_t step(std::uint32_t state, std::uint8_t byte) {
  return (state >> 8) ^ kTables[0][(state ^ byte) & 0xFFu];
}

}  // namespace

void Crc32::update(std::span<const std::uint8_t> bytes) noexcept {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint32_t state = state_;
  // Eight bytes at a time, read as two little-endian words.
  static_assert(std::endian::native == std::endian::little, "the wide step reads little-endian words");
  while (n >= 8) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= state;
    state = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^ kTables[5][(low >> 16) & 0xFFu] ^
            kTables[4][low >> 24] ^ kTables[3][high & 0xFFu] ^ kTables[2][(high >> 8) & 0xFFu] ^
            kTables[1][(high >> 16) & 0xFFu] ^ kTables[0][high >> 24];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) state = step(state, *p++);
  state_ = state;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) noexcept {
  Crc32 crc;
  crc.update(bytes);
  return crc.value();
}

}  // namespace vantora
