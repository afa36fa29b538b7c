// Which columns a fetch returns: the canonical schema alone (the default), the canonical
// columns followed by every raw field of the file, or a list of names, canonical or raw;
// and whether the categorical raw fields get their label columns. raw_fields.h builds them.
// Beside them, which records: conditions on the raw fields, tested on each record's bytes
// before it is decoded (record_filter.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/decoders/dbf/record_filter.h"

namespace vantora {

struct RecordColumns {
  enum class Mode : std::uint8_t { kCanonical, kAll, kNamed };

  Mode mode = Mode::kCanonical;
  std::vector<std::string> names;  // kNamed: canonical or raw names, in the order wanted
  bool labels = false;
  // Only the records for which every condition holds; every record when empty.
  RecordConditions where;

  // Only the canonical schema: the source's own mapping, nothing read beyond it.
  bool canonical_only() const noexcept { return mode == Mode::kCanonical && !labels; }
  // Only the canonical schema, of every record.
  bool plain() const noexcept { return canonical_only() && where.empty(); }
};

}  // namespace vantora
