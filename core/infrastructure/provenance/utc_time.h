// UTC instants with nanosecond resolution and their RFC 3339 text form, as written
// in the FAIR manifest and the snapshot catalogue.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantora {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The system clock, read once.
UtcTime utc_now();

// "YYYY-MM-DDTHH:MM:SS" in UTC with the suffix Z; a '.' and 3, 6 or 9 fraction
// digits (the fewest that show the sub-second part exactly) only when that part is
// not zero.
std::string format_rfc3339(UtcTime time);

// Any RFC 3339 date-time ('T', 't' or a blank between date and time; 'Z', 'z' or a
// numeric offset), converted to UTC. Fraction digits beyond the ninth are dropped.
// Absent when the text is not such a date-time or lies outside the years 1677 to 2262
// that UtcTime holds.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace vantora
