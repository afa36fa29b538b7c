#include "core/decoders/dcl/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace vantora {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The values zlib's crc32 gives for the same bytes ("123456789" is the published check value).
TEST(Crc32Test, KnownValues) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::uint32_t crc;
  } cases[] = {
      {{}, 0x00000000u},
      {bytes_of("a"), 0xE8B7BE43u},
      {bytes_of("123456789"), 0xCBF43926u},
      {bytes_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
      {std::vector<std::uint8_t>(32, 0x00), 0x190A55ADu},
      {std::vector<std::uint8_t>(32, 0xFF), 0xFF6CAB0Bu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crc32_of(c.input), c.crc) << c.input.size() << " bytes";
  }
}

// Fed in pieces of any size, at any alignment, the checksum is that of the whole.
TEST(Crc32Test, PiecesGiveTheChecksumOfTheWhole) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> data(10000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  const std::uint32_t whole = crc32_of(data);
  for (int round = 0; round < 200; ++round) {
    Crc32 crc;
    std::size_t at = 0;
    while (at < data.size()) {
      std::size_t piece = std::min<std::size_t>(data.size() - at, random() % (round % 2 ? 20 : 3000));
      crc.update(std::span(data).subspan(at, piece));
      at += piece;
    }
    ASSERT_EQ(crc.value(), whole) << "round " << round;
  }
}

}  // namespace
}  // namespace vantora
