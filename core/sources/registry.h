// The map from source id to adapter that an engine fills when it starts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/sources/source.h"

namespace vantora {

class SourceRegistry {
 public:
  // Keyed by metadata().id; a later registration with an existing id replaces the earlier
  // adapter and keeps its place in the order.
  void register_source(std::shared_ptr<const DataSource> source);

  // The adapter registered under `id`, or a not-found error.
  Result<std::shared_ptr<const DataSource>> lookup(std::string_view id) const;
  // The ids in registration order.
  std::vector<std::string> list_sources() const;
  std::size_t source_count() const { return entries_.size(); }

 private:
  struct Entry {
    std::string id;
    std::shared_ptr<const DataSource> source;
  };
  std::vector<Entry> entries_;
};

// A registry holding every adapter of the catalogue, in catalogue order.
SourceRegistry make_catalogue_registry();

}  // namespace vantora
