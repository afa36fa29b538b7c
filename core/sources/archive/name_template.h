// Filling the directory and file-name templates of an archive declaration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantora::archive {

struct TemplateValues {
  std::string_view group;
  std::string_view folder;
  std::string_view uf;
  std::uint16_t year = 0;
  std::uint8_t month = 0;
};

// `pattern` with {group}, {folder}, {uf}, {yyyy}, {yy} and {mm} replaced; {yy} is the year
// modulo 100 and {mm} the month, both in two digits.
std::string fill_template(std::string_view pattern, const TemplateValues& values);

// True when every "{...}" in `pattern` is one of the placeholders above.
bool template_is_well_formed(std::string_view pattern);

}  // namespace vantora::archive
