// Small UTF-8 text helpers shared by the decoders, the adapters and the transforms.
#pragma once

#include <string>
#include <string_view>

namespace vantora {

// Length in bytes of a Unicode White_Space character at the start of `text`, or 0.
// The set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
inline std::size_t leading_whitespace_length(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && text.size() >= 2) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (text.size() < 3 || b0 < 0xE1 || b0 > 0xE3) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]);
  const auto b2 = static_cast<unsigned char>(text[2]);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  if (b1 == 0x80) {
    return (b2 <= 0x8A && b2 >= 0x80) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  }
  return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
}

// Length in bytes of a Unicode White_Space character at the end of `text`, or 0.
inline std::size_t trailing_whitespace_length(std::string_view text) noexcept {
  for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width) {
    if (leading_whitespace_length(text.substr(text.size() - width)) == width) return width;
  }
  return 0;
}

// `text` without Unicode white space at either end.
inline std::string_view trim_unicode(std::string_view text) noexcept {
  // Most values start and end with a printable ASCII character, which no white space
  // character's first or last byte can be.
  auto printable_ascii = [](char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Eu; };
  if (!text.empty() && printable_ascii(text.front()) && printable_ascii(text.back())) return text;
  while (std::size_t n = leading_whitespace_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_whitespace_length(text)) text.remove_suffix(n);
  return text;
}

// A byte shown as the character whose code point equals its value (Latin-1), in UTF-8.
inline std::string latin1_char(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

}  // namespace vantora
