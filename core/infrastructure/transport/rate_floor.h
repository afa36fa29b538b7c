// The slowest transfer an attempt tolerates: a floor on the average rate over a
// sliding window, judged from samples of the running byte count. No I/O happens here.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace vantora {

// A server that sends a byte now and then never stays silent long enough for a
// silence limit, yet would hold a download for days. Once the transfer has run for
// `window`, every check compares the bytes received over the last `window` (measured
// from the newest sample at least that old) with `min_rate` bytes per second.
//
// Samples are kept at most `window / kSamplesPerWindow` apart and only as far back
// as the window reaches, so memory stays fixed however long the transfer runs; the
// span judged is at most one sample step longer than `window`, in the server's favour.
class RateFloor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kSamplesPerWindow = 8;
  // However short the window, samples (and so the watchdog's wake-ups) are at least
  // this far apart.
  static constexpr std::chrono::milliseconds kShortestStep{10};

  // `min_rate` 0 never finds a transfer too slow.
  RateFloor(std::uint64_t min_rate, std::chrono::nanoseconds window, Clock::time_point start);

  // Records `total` bytes received by `now` and tells whether the transfer now
  // averages below the floor over the last window.
  bool too_slow(Clock::time_point now, std::uint64_t total);

  // When the next sample is due; checks in between add nothing.
  Clock::time_point next_check() const;

  // Average bytes per second over the span the last too_slow() judged.
  double last_rate() const noexcept { return last_rate_; }

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t total;
  };

  std::uint64_t min_rate_;
  Clock::duration window_;
  Clock::duration step_;
  std::deque<Sample> samples_;
  double last_rate_ = 0;
};

}  // namespace vantora
