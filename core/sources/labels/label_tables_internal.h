// The code dictionaries as the build embeds them: tools/embed_label_tables.py writes
// label_tables() from the data files core/sources/labels/<system>/<FIELD>.csv and
// core/sources/labels/<system>/<GROUP>/<FIELD>.csv.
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
  // The group of the system's files whose own dictionary this is (SINAN: the disease,
  // "DENG"); empty for the table of every file of the system.
  std::string_view group = {};
};

// Every table, ordered by system, field and group (the system's own table first).
std::span<const LabelTable> label_tables();

}  // namespace vantora::labels_internal
