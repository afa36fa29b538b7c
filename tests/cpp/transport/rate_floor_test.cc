#include "core/infrastructure/transport/rate_floor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vantora {
namespace {

using namespace std::chrono_literals;
using Clock = RateFloor::Clock;

// Feeds a transfer through a floor of 1000 bytes/s over 10 s, checking every 250 ms
// as the watchdog would, and returns the first moment (ms) it is found too slow, or -1.
long first_too_slow(const std::function<std::uint64_t(long ms)>& total_at, long until_ms,
                    std::uint64_t min_rate = 1000) {
  const Clock::time_point start{};
  RateFloor floor(min_rate, 10s, start);
  for (long ms = 0; ms <= until_ms; ms += 250) {
    if (floor.too_slow(start + std::chrono::milliseconds(ms), total_at(ms))) return ms;
  }
  return -1;
}

TEST(RateFloorTest, JudgesTheLastWindowOnly) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(long)> total_at;
    std::uint64_t min_rate;
    long expected_ms;
  };
  const Case cases[] = {
      {"steady at twice the floor", [](long ms) { return std::uint64_t(ms) * 2; }, 1000, -1},
      {"one byte a second: found once a window has passed", [](long ms) { return std::uint64_t(ms / 1000); },
       1000, 10000},
      {"nothing at all", [](long) { return std::uint64_t{0}; }, 1000, 10000},
      // 100 kB at once, then nothing: the early burst carries the average until it
      // leaves the window.
      {"burst then stall", [](long ms) { return std::uint64_t{ms >= 500 ? 100000u : 0u}; }, 1000, 11250},
      {"floor off", [](long) { return std::uint64_t{0}; }, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_too_slow(c.total_at, 40000, c.min_rate), c.expected_ms) << c.name;
  }
}

TEST(RateFloorTest, ChecksAreDueOncePerStep) {
  const Clock::time_point start{};
  RateFloor floor(1000, 8s, start);
  EXPECT_EQ(floor.next_check(), start + 1s);
  EXPECT_FALSE(floor.too_slow(start + 1s, 5000));
  EXPECT_EQ(floor.next_check(), start + 2s);
  EXPECT_FALSE(floor.too_slow(start + 8s, 9000));
  // The window now starts at the sample of 1 s: 4000 bytes in 8 s.
  EXPECT_TRUE(floor.too_slow(start + 9s, 9000));
  EXPECT_DOUBLE_EQ(floor.last_rate(), 500.0);
}

TEST(RateFloorTest, TinyWindowStillSpacesItsChecks) {
  const Clock::time_point start{};
  RateFloor floor(1000, 1ns, start);
  EXPECT_EQ(floor.next_check(), start + RateFloor::kShortestStep);
  EXPECT_FALSE(floor.too_slow(start + 10ms, 100));
  EXPECT_TRUE(floor.too_slow(start + 20ms, 100));
}

}  // namespace
}  // namespace vantora
