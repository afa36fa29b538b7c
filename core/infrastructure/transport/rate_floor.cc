/*
 * Keeps (time, byte total) samples at least one step apart and judges the average rate from the
 * newest sample a window old until now; callers may sleep until next_check.
 */
#include "core/infrastructure/transport/rate_floor.h"

#include <algorithm>

namespace vantora {

RateFloor::RateFloor(std::uint64_t min_rate, std::chrono::nanoseconds window, Clock::time_point start)
    : min_rate_(min_rate),
      window_(std::max(std::chrono::duration_cast<Clock::duration>(window), Clock::duration(1))),
      step_(std::max<Clock::duration>(window_ / kSamplesPerWindow, kShortestStep)) {
  samples_.push_back({start, 0});
}

bool RateFloor::too_slow(Clock::time_point now, std::uint64_t total) {
  if (now - samples_.back().at >= step_) samples_.push_back({now, total});
  // The oldest sample still needed is the newest one at least a window old.
  while (samples_.size() > 1 && now - samples_[1].at >= window_) samples_.pop_front();
  const Sample& base = samples_.front();
  const auto span = now - base.at;
  // Nothing is judged before a whole window has passed.
  if (span < window_) return false;
  const double seconds = std::chrono::duration<double>(span).count();
  last_rate_ = static_cast<double>(total - base.total) / seconds;
  return min_rate_ > 0 && last_rate_ < static_cast<double>(min_rate_);
}

RateFloor::Clock::time_point RateFloor::next_check() const { return samples_.back().at + step_; }

}  // namespace vantora
