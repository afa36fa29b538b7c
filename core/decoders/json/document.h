// A JSON document parsed whole, behind the guard every JSON reader of the engine shares:
// nesting is bounded before parsing, so no recursion over a hostile document runs deep.
//
// Errors (tabular decoding error), with their exact details:
//   "JSON inválido: {parser's description}"
//   "JSON aninhado além de 64 níveis"
#pragma once

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "core/domain/error.h"

namespace vantora {

// Keys keep the order the document gives them.
using JsonDocument = nlohmann::ordered_json;

Result<JsonDocument> parse_json_document(std::span<const std::uint8_t> document);

}  // namespace vantora
