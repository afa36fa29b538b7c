/*
 * Renders a double as the shortest digits that read back to the same value, laid out positionally
 * for the geo messages. std::to_chars supplies those digits in scientific form. The mantissa
 * digits and exponent are then separated and reassembled around a decimal point that the exponent
 * places.
 */
#include "core/domain/transforms/geo/number_text_private.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vantora::geo {

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

  // The shortest round-trip digits come out in scientific form,
  // "[-]d[.ddd]e±xx"; they are then laid out positionally.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  // The text after 'e' keeps its sign, so "e-07" parses to -7.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());

  std::string out = negative ? "-" : "";
  // 1e-07 gives digits "1" and point −6, so the output is "0." plus six zeros plus "1", which is
  // 0.0000001.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace vantora::geo
