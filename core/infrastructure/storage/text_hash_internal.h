// Transparent hashing so maps keyed by std::string can be searched with a string_view.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantora::storage_internal {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace vantora::storage_internal
