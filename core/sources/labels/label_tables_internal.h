// The code dictionaries as the build embeds them: tools/embed_label_tables.py writes
// label_tables() from the data files core/sources/labels/<system>/<FIELD>.csv.
#pragma once

#include <span>
#include <string_view>

namespace vantora::labels_internal {

struct LabelEntry {
  std::string_view code;   // as the published layout writes it, e.g. "01"
  std::string_view label;  // the official Portuguese text
};

struct LabelTable {
  std::string_view system;  // "sih", "sim", "sinasc", "sinan"
  std::string_view field;   // the DBF field name, e.g. "RACA_COR"
  std::span<const LabelEntry> entries;
};

// Every table, ordered by system then field.
std::span<const LabelTable> label_tables();

}  // namespace vantora::labels_internal
