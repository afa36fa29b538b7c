// Checks of a request's arguments that the web sources run before any I/O, so a value
// that would build a wrong or hostile location is refused with what was expected.
#pragma once

#include <string_view>

#include "core/domain/error.h"
#include "core/sources/source.h"

namespace vantora {

// "Argumento inválido para a fonte '{source_id}': {argument} = '{value}'; forma válida:
// {valid_form}"
std::string invalid_argument_message(std::string_view source_id, std::string_view argument, std::string_view value,
                                     std::string_view valid_form);

// "A fonte '{source_id}' exige o filtro '{key}' ({valid_form})"
std::string missing_filter_message(std::string_view source_id, std::string_view key, std::string_view valid_form);

// The filter `key`, when given, is 1 to 64 letters, digits or underscores.
Status check_code_filter(const FetchParams& params, std::string_view source_id, std::string_view key);
// The filter `key` is 1 to `max_digits` decimal digits; absent, it is refused when
// `required` and accepted otherwise (the source then has its default).
Status check_digits_filter(const FetchParams& params, std::string_view source_id, std::string_view key,
                           std::size_t max_digits, bool required);
// The month, when given, is 1 to 12.
Status check_month(const FetchParams& params, std::string_view source_id);
// The year is within the source's coverage.
Status check_year(const FetchParams& params, std::string_view source_id, std::uint16_t first, std::uint16_t last);

}  // namespace vantora
