// Instants written as text by the web services (ISO 8601 in OpenAQ, "YYYY/MM/DD HH:MM:SS"
// in BDQueimadas, a date and an "HHMM" hour in separate INMET fields), as seconds since
// 1970-01-01 00:00:00 UTC; nothing for text that is not such an instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantora {

// "YYYY-MM-DD" or "YYYY/MM/DD", optionally followed by 'T' or ' ' and "HH:MM" or
// "HH:MM:SS" (a fraction of a second is dropped), then optionally "Z" or an offset
// "+HH:MM" / "-HH:MM", which is subtracted to give UTC. Without an offset, UTC.
std::optional<std::int64_t> parse_text_timestamp(std::string_view text) noexcept;

// Seconds into the day of INMET's hour field: "HHMM" (also "HHMM UTC"), hours 0-23 and
// minutes 0-59.
std::optional<std::int32_t> parse_hour_minute(std::string_view text) noexcept;

}  // namespace vantora
