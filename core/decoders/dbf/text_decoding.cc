/*
 * Decodes DBF text into UTF-8, either through per-code-page tables built once from the generated
 * data or, under the unnamed rule, by keeping bytes that are already valid UTF-8.
 * for_language_driver maps the header's driver byte to a table, and decode trims white space and
 * then copies or expands the bytes. language_driver_for and known_code_pages walk the same
 * driver-to-page map in the other direction. The UTF-8 helpers check, measure and trim sequences
 * for decode and for other callers.
 */
#include "core/decoders/dbf/text_decoding.h"

#include <array>
#include <cstring>
#include <string_view>

namespace vantora {

namespace {

#include "core/decoders/dbf/code_pages_data.inc"

// The static_assert stops the build if the generated data ever puts another code page at index 0.
constexpr int kWindows1252 = 0;  // the generator puts cp1252 first
static_assert(std::string_view(kCodePageNames[kWindows1252]) == "cp1252");

// Packs the length into the top byte and the UTF-8 bytes lowest first, so one little-endian 4-byte
// store writes them in order. For example U+00E9 gives C3 A9 with length 2, which is 0x0200A9C3.
// Only code points up to 3 bytes are handled, the most a table entry ever holds.
std::uint32_t pack_utf8(std::uint32_t cp) {
  if (cp < 0x80) return (1u << 24) | cp;
  if (cp < 0x800) {
    std::uint32_t b0 = 0xC0 | (cp >> 6), b1 = 0x80 | (cp & 0x3F);
    return (2u << 24) | b0 | (b1 << 8);
  }
  std::uint32_t b0 = 0xE0 | (cp >> 12), b1 = 0x80 | ((cp >> 6) & 0x3F), b2 = 0x80 | (cp & 0x3F);
  return (3u << 24) | b0 | (b1 << 8) | (b2 << 16);
}

struct AllTables {
  std::array<CodePageTable, kCodePageCount> pages;
  AllTables() {
    for (int p = 0; p < kCodePageCount; ++p) {
      CodePageTable& t = pages[p];
      t.name = kCodePageNames[p];
      for (std::uint32_t b = 0; b < 256; ++b) {
        // Bytes below 0x80 map to themselves, and only the upper half comes from the generated
        // table.
        std::uint32_t cp = b < 0x80 ? b : kCodePageUpper[p][b - 0x80];
        t.utf8[b] = pack_utf8(cp);
        t.white_space[b] = is_unicode_white_space(cp);
      }
    }
  }
};

const AllTables& all_tables() {
  // A function-local static, so every table is built on first use and initialized only once even
  // across threads.
  static const AllTables tables;
  return tables;
}

// Length of the valid UTF-8 sequence starting at bytes[0], or 0 when invalid.
std::size_t utf8_sequence_length(const std::uint8_t* s, std::size_t n) noexcept {
  std::uint8_t b0 = s[0];
  if (b0 < 0x80) return 1;
  // This rejects stray continuation bytes (0x80 to 0xBF) and the overlong leads 0xC0 and 0xC1.
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return (n >= 2 && (s[1] & 0xC0) == 0x80) ? 2 : 0;
  if (b0 < 0xF0) {
    if (n < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
    if (b0 == 0xE0 && s[1] < 0xA0) return 0;   // overlong
    if (b0 == 0xED && s[1] >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (b0 < 0xF5) {
    if (n < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) return 0;
    if (b0 == 0xF0 && s[1] < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && s[1] >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Expects a length that utf8_sequence_length has already checked, so every case other than 1 to 3
// is decoded as 4 bytes.
std::uint32_t utf8_code_point(const std::uint8_t* s, std::size_t len) noexcept {
  switch (len) {
    case 1: return s[0];
    case 2: return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    case 3: return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    default: return ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
  }
}

}  // namespace

bool is_unicode_white_space(std::uint32_t c) noexcept {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_ascii(const std::uint8_t* bytes, std::size_t size) noexcept {
  // ORs all the bytes together and tests the high bit of each lane. It uses four accumulators over
  // 32-byte blocks, then 8-byte words, then single bytes. Empty input is ASCII.
  std::uint64_t acc = 0;
  std::size_t i = 0;
  if (size >= 32) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    for (; i + 32 <= size; i += 32) {
      std::uint64_t w[4];
      std::memcpy(w, bytes + i, 32);
      a |= w[0], b |= w[1], c |= w[2], d |= w[3];
    }
    acc = a | b | c | d;
  }
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    acc |= word;
  }
  for (; i < size; ++i) acc |= bytes[i];
  return (acc & 0x8080808080808080ull) == 0;
}

bool is_valid_utf8(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    // Only non-ASCII leads pay for the full check.
    std::size_t len = utf8_sequence_length(bytes + i, size - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::size_t utf8_trim_end(const std::uint8_t* bytes, std::size_t size) noexcept {
  while (size > 0) {
    std::uint8_t last = bytes[size - 1];
    if (last < 0x80) {
      if (!is_ascii_white_space(last)) break;
      --size;
      continue;
    }
    // Step back to the lead byte of the last character.
    std::size_t start = size - 1;
    while (start > 0 && (bytes[start] & 0xC0) == 0x80 && size - start < 4) --start;
    // On valid input, bytes from start to size form one whole character. A trailing U+00A0 (C2 A0)
    // is white space, so size drops by 2 and the loop goes on.
    if (!is_unicode_white_space(utf8_code_point(bytes + start, size - start))) break;
    size = start;
  }
  return size;
}

std::size_t utf8_white_space_prefix(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::size_t i = 0;
  while (i < size) {
    std::size_t len = utf8_sequence_length(bytes + i, size - i);
    // Stops at the first character that is not white space, and also at an invalid sequence.
    if (len == 0 || !is_unicode_white_space(utf8_code_point(bytes + i, len))) break;
    i += len;
  }
  return i;
}

const CodePageTable& windows_1252_table() { return all_tables().pages[kWindows1252]; }

TextDecoding TextDecoding::for_language_driver(std::uint8_t driver) {
  // Negative entries mean the driver byte names no code page. The Windows-1252 table then serves
  // only values that fail the UTF-8 check.
  int page = kDriverCodePage[driver];
  if (page < 0) return TextDecoding(&windows_1252_table(), false);
  return TextDecoding(&all_tables().pages[page], true);
}

namespace {

// Lower case without '-' and '_', "windows" shortened to "cp": "Windows-1252" -> "cp1252".
std::string code_page_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (key.starts_with("windows")) key.replace(0, 7, "cp");
  return key;
}

}  // namespace

std::optional<std::uint8_t> language_driver_for(std::string_view code_page) {
  const std::string wanted = code_page_key(code_page);
  for (int page = 0; page < kCodePageCount; ++page) {
    // Both names are normalized, and the lowest driver byte that maps to the page is returned.
    if (code_page_key(kCodePageNames[page]) != wanted) continue;
    for (int driver = 0; driver < 256; ++driver) {
      if (kDriverCodePage[driver] == page) return static_cast<std::uint8_t>(driver);
    }
  }
  return std::nullopt;
}

std::string known_code_pages() {
  std::string names;
  for (int page = 0; page < kCodePageCount; ++page) {
    bool reachable = false;
    // Lists only pages some driver byte reaches, which are the only ones language_driver_for can
    // return.
    for (int driver = 0; driver < 256 && !reachable; ++driver) reachable = kDriverCodePage[driver] == page;
    if (!reachable) continue;
    if (!names.empty()) names.append(", ");
    names.append(kCodePageNames[page]);
  }
  return names;
}

std::string_view TextDecoding::name() const noexcept {
  return named_ ? std::string_view(table_->name) : std::string_view("utf-8/cp1252");
}

std::string TextDecoding::decode(const std::uint8_t* bytes, std::size_t size, bool trim_start) const {
  std::string out;
  // Under the unnamed rule, valid UTF-8 is copied after Unicode trimming. Anything else falls
  // through to the Windows-1252 table.
  if (!named_ && is_valid_utf8(bytes, size)) {
    std::size_t end = utf8_trim_end(bytes, size);
    std::size_t begin = trim_start ? utf8_white_space_prefix(bytes, end) : 0;
    out.assign(reinterpret_cast<const char*>(bytes) + begin, end - begin);
    return out;
  }
  const CodePageTable& t = *table_;
  // The table path trims using each byte's white-space flag from the selected code page.
  std::size_t end = size;
  while (end > 0 && t.white_space[bytes[end - 1]]) --end;
  std::size_t begin = 0;
  if (trim_start) {
    while (begin < end && t.white_space[bytes[begin]]) ++begin;
  }
  // Each byte expands to at most 3 bytes, and the extra byte absorbs the 4-byte store of the last
  // one. For example, 10 bytes reserve 31.
  out.resize(3 * (end - begin) + 1);
  std::size_t written = decode_with_table(t, bytes + begin, end - begin, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(written);
  return out;
}

}  // namespace vantora
