/*
 * Upper-cases UTF-8 text by code point, using tables of runs and multi-character expansions from
 * the included table file. to_upper_unicode walks the text, maps ASCII directly, decodes each
 * other character with decode_utf8 and hands it to append_upper_code_point. That function tries a
 * run by binary search, then an expansion, and otherwise re-encodes the character unchanged;
 * ill-formed bytes are copied one at a time.
 */
#include "core/domain/case_mapping.h"

#include <algorithm>
#include <cstdint>

namespace vantora {
namespace {

// Code points first, first + stride, ..., last all map to code point + delta.
struct UpperRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

// A character whose upper-case form is several characters.
struct UpperExpansion {
  std::uint32_t code_point;
  const char* utf8;
};

#include "core/domain/case_mapping_table.inc"

// Encodes by range into 1 to 4 bytes: U+00E9 becomes 0xC3 0xA9.
void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one well-formed UTF-8 character at the start of `text` (shortest form, no
// surrogates, at most U+10FFFF). Returns its length, or 0 when the bytes are not one.
std::size_t decode_utf8(std::string_view text, char32_t& cp) {
  // Expects non-empty text; to_upper_unicode only calls it with some left.
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t min_value;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min_value = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min_value = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min_value = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches the remaining overlong forms (E0 80 80 decodes below 0x800), surrogates and values
  // above U+10FFFF from an F4 lead.
  if (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void append_upper_code_point(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp));
    return;
  }
  // Finds the last run whose first is at most cp, which needs runs sorted by first. A hit also
  // needs cp within the run and on its stride: with first 10 and stride 2, 12 maps and 13 does
  // not.
  const auto run = std::upper_bound(std::begin(kUpperRuns), std::end(kUpperRuns), cp,
                                    [](char32_t value, const UpperRun& r) { return value < r.first; });
  if (run != std::begin(kUpperRuns)) {
    const UpperRun& r = *(run - 1);
    if (cp <= r.last && (cp - r.first) % r.stride == 0) {
      append_utf8(static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.delta), out);
      return;
    }
  }
  // Binary search, so the expansions must be sorted by code point.
  const auto expansion =
      std::lower_bound(std::begin(kUpperExpansions), std::end(kUpperExpansions), cp,
                       [](const UpperExpansion& e, char32_t value) { return e.code_point < value; });
  if (expansion != std::end(kUpperExpansions) && expansion->code_point == cp) {
    out.append(expansion->utf8);
    return;
  }
  // A character with no mapping is written back as is.
  append_utf8(cp, out);
}

std::string to_upper_unicode(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  // The bound is checked before each character, so the result can pass max_bytes by one
  // character's mapping but never cuts one.
  while (!text.empty() && out.size() < max_bytes) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0 >= 'a' && b0 <= 'z' ? b0 - 0x20 : b0));
      text.remove_prefix(1);
      continue;
    }
    char32_t cp;
    if (const std::size_t length = decode_utf8(text, cp)) {
      append_upper_code_point(cp, out);
      text.remove_prefix(length);
    } else {
      out.push_back(static_cast<char>(b0));
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace vantora
