#include "core/infrastructure/transport/download_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantora {
namespace {

// Reads of every size, short ones included, across several growths keep every
// byte in order.
TEST(DownloadBufferTest, KeepsEveryByteAcrossGrowths) {
  constexpr std::size_t kTotal = 20 * 1024 * 1024 + 13;
  DownloadBuffer buffer;
  std::size_t written = 0;
  std::size_t step = 0;
  while (written < kTotal) {
    std::span<std::uint8_t> space = buffer.prepare();
    ASSERT_FALSE(space.empty());
    ASSERT_LE(space.size(), DownloadBuffer::kMaxRead);
    const std::size_t want = (step++ * 7919) % (space.size() + 1);
    const std::size_t count = std::min({want, space.size(), kTotal - written});
    for (std::size_t i = 0; i < count; ++i) space[i] = static_cast<std::uint8_t>((written + i) * 31 >> 3);
    buffer.commit(count);
    written += count;
    ASSERT_EQ(buffer.size(), written);
  }
  Bytes bytes = buffer.take();
  ASSERT_EQ(bytes.size(), kTotal);
  for (std::size_t i = 0; i < kTotal; ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(i * 31 >> 3)) FAIL() << "byte " << i;
  }
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(buffer.take().empty());
}

}  // namespace
}  // namespace vantora
