/*
 * Pins down transfer_limit and the refusal texts. transfer_limit allows an announced size plus a
 * margin of a sixty-fourth of it and 65536 bytes, capped by the per-file limit. When no size is
 * announced, the limit is the cap alone.
 */
#include "core/infrastructure/transport/size_bound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vantora {
namespace {

TEST(SizeBoundTest, AnnouncedSizeAndMarginNeverPastTheCap) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    std::optional<std::uint64_t> announced;
    std::uint64_t cap;
    std::uint64_t limit;
  };
  // For 100000 announced: 100000 / 64 rounds down to 1562, plus 65536 gives 167098, under the cap.
  // UINT64_MAX - 1 must come out as the cap, not as a wrapped sum.
  const Case cases[] = {
      {std::nullopt, 4 * kGiB, 4 * kGiB},
      {0, 4 * kGiB, 65536},
      {100000, 4 * kGiB, 100000 + 1562 + 65536},
      {kGiB, 4 * kGiB, kGiB + kGiB / 64 + 65536},
      // The margin would pass the cap: the cap holds.
      {4 * kGiB - 10, 4 * kGiB, 4 * kGiB},
      {5 * kGiB, 4 * kGiB, 4 * kGiB},
      {UINT64_MAX - 1, UINT64_MAX, UINT64_MAX},
      {100, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer_limit(c.announced, c.cap), c.limit) << c.announced.value_or(0) << " / " << c.cap;
  }
}

TEST(SizeBoundTest, RefusalNamesTheBoundThatHeld) {
  EXPECT_EQ(transfer_too_large(std::nullopt, 1000).detail(), "Transferência FTP excede o limite de 1000 bytes por arquivo");
  // With 990 announced, the margin would pass the 1000 cap, so the cap held and is the bound
  // named.
  EXPECT_EQ(transfer_too_large(990, 1000).detail(), "Transferência FTP excede o limite de 1000 bytes por arquivo");
  // For 6400, the tolerance is 6400 / 64 + 65536 = 65636; the limit 72036 stays under the cap, so
  // the announced size is named.
  EXPECT_EQ(transfer_too_large(6400, 1000000).detail(),
            "Transferência FTP excede o tamanho anunciado pelo servidor (6400 bytes, tolerância de 65636 bytes)");
  EXPECT_EQ(announced_too_large(5000, 1000),
            CoreError::transport_client("Arquivo FTP anunciado com 5000 bytes excede o limite de 1000 bytes por arquivo"));
}

}  // namespace
}  // namespace vantora
