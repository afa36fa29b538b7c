// Random (version 4) UUIDs: run identifiers of ingestions and snapshot identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 16 bytes from the operating system's random source (getrandom), with the
  // version (4) and variant (RFC 4122) bits set. Fails only when that source fails.
  static Result<Uuid> random_v4();

  // The hyphenated form (8-4-4-4-12, either case) or the 32 plain hexadecimal digits.
  static std::optional<Uuid> parse(std::string_view text);

  // 36 characters: lower-case hexadecimal in groups 8-4-4-4-12 joined by '-'.
  std::string to_string() const;

  bool operator==(const Uuid&) const = default;
};

}  // namespace vantora
