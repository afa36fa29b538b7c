/*
 * Fills templates by scanning for '{' and testing the known placeholders at that spot; all other
 * text, including unknown braces, is copied verbatim. Years and months are written as fixed
 * two-digit groups, so digits above those widths are dropped. template_is_well_formed accepts
 * exactly the same six placeholders.
 */
#include "core/sources/archive/name_template.h"

#include <array>

namespace vantora::archive {
namespace {

constexpr std::array<std::string_view, 6> kPlaceholders = {"{group}", "{folder}", "{uf}", "{yyyy}", "{yy}", "{mm}"};

void append_two_digits(std::string& out, unsigned value) {
  // Only the last two digits survive: 7 gives "07", 123 gives "23".
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string fill_template(std::string_view pattern, const TemplateValues& values) {
  std::string out;
  out.reserve(pattern.size() + 8);
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    out.append(pattern.substr(0, open));
    if (open == std::string_view::npos) break;
    pattern.remove_prefix(open);
    if (pattern.starts_with("{group}")) {
      out.append(values.group);
    } else if (pattern.starts_with("{folder}")) {
      out.append(values.folder);
    } else if (pattern.starts_with("{uf}")) {
      out.append(values.uf);
    } else if (pattern.starts_with("{yyyy}")) {
      // Written as two pairs: 2003 gives "20" then "03"; a year past 9999 would lose its leading
      // digit.
      append_two_digits(out, values.year / 100u);
      append_two_digits(out, values.year % 100u);
    } else if (pattern.starts_with("{yy}")) {
      append_two_digits(out, values.year % 100u);
    } else if (pattern.starts_with("{mm}")) {
      append_two_digits(out, values.month);
    } else {
      // Not a placeholder: the brace is literal text.
      out.push_back('{');
      // Advancing past the brace lets the scan resume on the text right after it.
      pattern.remove_prefix(1);
      continue;
    }
    // The matched placeholder ends in '}', so this drops exactly that placeholder.
    pattern.remove_prefix(pattern.find('}') + 1);
  }
  return out;
}

bool template_is_well_formed(std::string_view pattern) {
  // Each '{' must begin a known placeholder; a lone '}' and a pattern with no braces both pass.
  for (std::size_t open = pattern.find('{'); open != std::string_view::npos; open = pattern.find('{', open + 1)) {
    bool known = false;
    for (std::string_view placeholder : kPlaceholders) known = known || pattern.substr(open).starts_with(placeholder);
    if (!known) return false;
  }
  return true;
}

}  // namespace vantora::archive
