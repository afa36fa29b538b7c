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
    Result<std::span<std::uint8_t>> space = buffer.prepare();
    ASSERT_TRUE(space.ok()) << space.error().display();
    ASSERT_FALSE(space->empty());
    ASSERT_LE(space->size(), DownloadBuffer::kMaxRead);
    const std::size_t want = (step++ * 7919) % (space->size() + 1);
    const std::size_t count = std::min({want, space->size(), kTotal - written});
    for (std::size_t i = 0; i < count; ++i) (*space)[i] = static_cast<std::uint8_t>((written + i) * 31 >> 3);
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

// Filling every space offered stops one byte past the most a file may have: the
// overrun shows, and no more is held than that.
TEST(DownloadBufferTest, OffersOneByteBeyondItsLimitAtMost) {
  for (const std::size_t max_bytes : {std::size_t{0}, std::size_t{1000}, DownloadBuffer::kInitialCapacity,
                                      std::size_t{3 * 1024 * 1024 + 5}}) {
    DownloadBuffer buffer(max_bytes);
    while (buffer.size() <= max_bytes) {
      Result<std::span<std::uint8_t>> space = buffer.prepare();
      ASSERT_TRUE(space.ok()) << space.error().display();
      ASSERT_FALSE(space->empty()) << max_bytes;
      buffer.commit(space->size());
    }
    EXPECT_EQ(buffer.size(), max_bytes + 1);
    EXPECT_EQ(buffer.take().capacity(), max_bytes + 1);
  }
}

// A file of the size announced beforehand lands in one block, never moved, and
// its end is seen without another growth.
TEST(DownloadBufferTest, FileOfTheExpectedSizeIsNeverMoved) {
  for (const std::size_t expected : {std::size_t{0}, std::size_t{1000}, std::size_t{5 * 1024 * 1024 + 3}}) {
    DownloadBuffer buffer(expected + 64 * 1024, expected);
    const std::uint8_t* first = nullptr;
    while (buffer.size() < expected) {
      Result<std::span<std::uint8_t>> space = buffer.prepare();
      ASSERT_TRUE(space.ok()) << space.error().display();
      if (first == nullptr) first = space->data();
      buffer.commit(std::min(space->size(), expected - buffer.size()));
    }
    Result<std::span<std::uint8_t>> end = buffer.prepare();
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end->empty());
    if (first == nullptr) first = end->data();
    Bytes bytes = buffer.take();
    EXPECT_EQ(bytes.size(), expected);
    EXPECT_EQ(bytes.data(), first) << expected;
  }
}

}  // namespace
}  // namespace vantora
