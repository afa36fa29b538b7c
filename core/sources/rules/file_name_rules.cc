/*
 * Maps a file's stem to a code by case-insensitive prefix, for layouts that carry a fact only in
 * the file name. When the table lacks the field and a prefix matches, `text_or_file_name_code`
 * fills every row with that code as a constant text column. Otherwise it defers to the `by_field`
 * rule.
 */
#include "core/sources/rules/file_name_rules.h"

#include "core/sources/rules/column_builders_internal.h"
#include "core/sources/rules/constant_rules.h"

namespace vantora {

namespace {

// Only the ASCII letters a to z change; every other byte, including UTF-8 bytes, is compared as it
// is.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (upper_ascii(text[i]) != upper_ascii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view code_of_file_name(const FileNameCodes& codes, std::string_view file_stem) {
  // The pairs are scanned in order and the first match wins. With ("DENG", "x") listed before
  // ("DEN", "y"), the stem "dengbr05" gives "x".
  for (const auto& [prefix, value] : codes) {
    if (starts_with_ignoring_case(file_stem, prefix)) return value;
  }
  return {};
}

ColumnRule text_or_file_name_code(std::string field, ColumnRule by_field, FileNameCodes codes) {
  return [field = std::move(field), by_field = std::move(by_field),
          codes = std::move(codes)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // A table lacking the field whose stem matches no prefix still falls through to `by_field`.
    if (table.column(field) == nullptr) {
      const std::string_view value = code_of_file_name(codes, table.file_stem());
      if (!value.empty()) return constant_text(std::string(value))(table);
    }
    return by_field(table);
  };
}

}  // namespace vantora
