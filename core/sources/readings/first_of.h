// The readings of several fields consulted in order, for sources whose publishers name
// one value in more than one way: a row takes the first value a field gives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/sources/readings/raw_table.h"

namespace vantora {

using FieldList = std::vector<std::string>;

// The readings of several fields, consulted in order.
template <typename Reading>
class FirstOf {
 public:
  using Value = decltype(std::declval<const Reading&>().at(std::int64_t{}));

  template <typename... Extra>
  FirstOf(const RawTable& table, const FieldList& fields, Extra... extra) {
    readings_.reserve(fields.size());
    for (const auto& field : fields) readings_.emplace_back(table, field, extra...);
  }
  // The first value that `accept` takes.
  template <typename Accept>
  Value at(std::int64_t row, Accept accept) const {
    for (const auto& reading : readings_) {
      auto value = reading.at(row);
      if (value && accept(*value)) return value;
    }
    return std::nullopt;
  }
  Value at(std::int64_t row) const {
    return at(row, [](const auto&) { return true; });
  }

 private:
  std::vector<Reading> readings_;
};

}  // namespace vantora
