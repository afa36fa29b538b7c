// Full Unicode upper-casing of UTF-8 text, without a locale: every character takes
// its default upper-case mapping, including the expansions to several characters
// (ß becomes SS, the ligature ﬁ becomes FI, ŉ becomes ʼN).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantora {

// The upper-case form of `text`. Bytes that are not well-formed UTF-8 are copied
// unchanged. When `max_bytes` is given, conversion stops as soon as the result holds
// at least that many bytes (it may hold a few more, never a partial character), which
// is enough for callers that only compare a bounded prefix.
std::string to_upper_unicode(std::string_view text, std::size_t max_bytes = std::string::npos);

// The upper-case mapping of one code point, appended to `out` in UTF-8.
void append_upper_code_point(char32_t code_point, std::string& out);

}  // namespace vantora
