// Turning the bytes of DBF text (field values and field names) into UTF-8.
//
// Format notes: DATASUS tables are written in single-byte code pages, not UTF-8.
// The header's language-driver byte (offset 29) names the code page when the
// writing program set it (0x58 Windows-1252 in recent files, 0x02 CP850 in older
// ones). When it names none, a value that already is valid UTF-8 is kept as it
// is and any other value is read as Windows-1252. Every byte maps to some
// character, so decoding never loses a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantora {

// One code page's byte -> UTF-8 table, built once and shared read-only.
struct CodePageTable {
  // Low three bytes: the UTF-8 encoding of the byte's character; top byte: its length (1 to 3).
  std::uint32_t utf8[256];
  // Whether the byte's character is Unicode white space.
  bool white_space[256];
  const char* name;
};

// How one table's text is decoded.
class TextDecoding {
 public:
  // The decoding a language-driver byte calls for.
  static TextDecoding for_language_driver(std::uint8_t driver);

  // True when the language-driver byte names a code page; false for the
  // "valid UTF-8 as is, else Windows-1252" rule.
  bool names_code_page() const noexcept { return named_; }
  // The table bytes are read with: the named code page, or Windows-1252 for
  // values that are not valid UTF-8.
  const CodePageTable& table() const noexcept { return *table_; }
  // "cp850", "cp1252", ... or "utf-8/cp1252" for the unnamed rule.
  std::string_view name() const noexcept;

  // Decodes `size` bytes and trims white space at the end only (and at the
  // start too when `trim_start`). The general path; the reader has faster ones.
  std::string decode(const std::uint8_t* bytes, std::size_t size, bool trim_start) const;

 private:
  TextDecoding(const CodePageTable* table, bool named) : table_(table), named_(named) {}
  const CodePageTable* table_;
  bool named_;
};

// The language-driver byte that names `code_page` ("cp850", "CP-1252", "windows-1252",
// "mac_roman": case, '-' and '_' ignored, "windows" read as "cp"), or none for a code page
// without a table. Writing it at offset 29 of a DBF image makes the reader decode the
// table's text with that code page: how a caller corrects a file that declares its own
// code page wrongly, or not at all.
std::optional<std::uint8_t> language_driver_for(std::string_view code_page);

// The code page names language_driver_for knows, comma-separated, for messages.
std::string known_code_pages();

// Windows-1252, used for values that are not valid UTF-8 under the unnamed rule.
const CodePageTable& windows_1252_table();

// ASCII white space: tab, line feed, vertical tab, form feed, carriage return, space.
inline bool is_ascii_white_space(std::uint8_t byte) noexcept {
  return byte == 0x20 || static_cast<std::uint8_t>(byte - 0x09) < 5;
}

// Unicode White_Space property for a code point.
bool is_unicode_white_space(std::uint32_t code_point) noexcept;

bool is_ascii(const std::uint8_t* bytes, std::size_t size) noexcept;
bool is_valid_utf8(const std::uint8_t* bytes, std::size_t size) noexcept;

// On valid UTF-8: the length left after removing white space at the end.
std::size_t utf8_trim_end(const std::uint8_t* bytes, std::size_t size) noexcept;
// On valid UTF-8: how many bytes of white space open the text.
std::size_t utf8_white_space_prefix(const std::uint8_t* bytes, std::size_t size) noexcept;

// Appends the code-page decoding of `size` bytes at `out`, which must have room
// for 3 * size + 1 bytes; returns the number of bytes written.
inline std::size_t decode_with_table(const CodePageTable& table, const std::uint8_t* bytes, std::size_t size,
                                     std::uint8_t* out) noexcept {
  std::uint8_t* start = out;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t entry = table.utf8[bytes[i]];
    // One unaligned 4-byte store, then advance by the encoded length.
    std::uint8_t packed[4] = {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8),
                              static_cast<std::uint8_t>(entry >> 16), 0};
    __builtin_memcpy(out, packed, 4);
    out += entry >> 24;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace vantora
