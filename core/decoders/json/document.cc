/*
 * Parses a JSON byte buffer into an order-keeping document. A linear pre-scan first rejects
 * nesting deeper than 64, and any exception from the parser becomes a tabular decoding error
 * carrying its description.
 */
#include "core/decoders/json/document.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace vantora {
namespace {

constexpr int kMaxDepth = 64;

// Nesting depth of the document, counted on its brackets outside strings.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      // Brackets are only counted here, not matched; an unbalanced document is left to the parser
      // to reject.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<JsonDocument> parse_json_document(std::span<const std::uint8_t> document) {
  const std::string_view text(reinterpret_cast<const char*>(document.data()), document.size());
  // The scan runs before the recursive parser, so that parser never sees a document deeper than 64
  // levels.
  if (nesting_depth(text) > kMaxDepth) return CoreError::tabular_decoding("JSON aninhado além de 64 níveis");
  try {
    return JsonDocument::parse(text.begin(), text.end());
  } catch (const JsonDocument::exception& error) {
    return CoreError::tabular_decoding(std::string("JSON inválido: ") + error.what());
  }
}

}  // namespace vantora
