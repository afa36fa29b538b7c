// Which columns a fetch returns: the canonical schema alone (the default), the canonical
// columns followed by every raw field of the file, or a list of names, canonical or raw;
// and whether the categorical raw fields get their label columns. raw_fields.h builds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantora {

struct RecordColumns {
  enum class Mode : std::uint8_t { kCanonical, kAll, kNamed };

  Mode mode = Mode::kCanonical;
  std::vector<std::string> names;  // kNamed: canonical or raw names, in the order wanted
  bool labels = false;

  // Only the canonical schema: the source's own mapping, nothing read beyond it.
  bool canonical_only() const noexcept { return mode == Mode::kCanonical && !labels; }
};

}  // namespace vantora
