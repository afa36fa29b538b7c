/*
 * Validates fetch arguments and formats the Portuguese validation messages. Each check returns ok
 * when its argument is acceptable, or a validation error whose text comes from
 * invalid_argument_message or missing_filter_message, quoting the rejected value and the expected
 * form. The filter checks look up their key in the request's extra filters, so a missing filter is
 * treated separately from a malformed one.
 */
#include "core/sources/request_checks.h"

#include <algorithm>
#include <string>

namespace vantora {
namespace {

// Bounds a code filter's length; longer values are refused whatever their characters.
constexpr std::size_t kMaxCodeLength = 64;

// Plain ASCII ranges, independent of locale; accented letters, '-' and spaces are refused.
bool is_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string invalid_argument_message(std::string_view source_id, std::string_view argument, std::string_view value,
                                     std::string_view valid_form) {
  return "Argumento inválido para a fonte '" + std::string(source_id) + "': " + std::string(argument) + " = '" +
         std::string(value) + "'; forma válida: " + std::string(valid_form);
}

std::string missing_filter_message(std::string_view source_id, std::string_view key, std::string_view valid_form) {
  return "A fonte '" + std::string(source_id) + "' exige o filtro '" + std::string(key) + "' (" +
         std::string(valid_form) + ")";
}

// A missing filter is accepted, but one given as an empty string is refused.
Status check_code_filter(const FetchParams& params, std::string_view source_id, std::string_view key) {
  const auto found = params.extra_filters.find(key);
  if (found == params.extra_filters.end()) return ok_status();
  const std::string& value = found->second;
  if (value.empty() || value.size() > kMaxCodeLength || !std::all_of(value.begin(), value.end(), is_code_char)) {
    return CoreError::validation(invalid_argument_message(
        source_id, key, value, "1 a 64 letras, dígitos ou '_' (ex.: WHOSIS_000001)"));
  }
  return ok_status();
}

Status check_digits_filter(const FetchParams& params, std::string_view source_id, std::string_view key,
                           std::size_t max_digits, bool required) {
  // Built once for both messages; max_digits 4 gives "1 a 4 dígitos decimais".
  const std::string form = "1 a " + std::to_string(max_digits) + " dígitos decimais";
  const auto found = params.extra_filters.find(key);
  if (found == params.extra_filters.end()) {
    // The Status wrap gives both branches of the conditional one type.
    return required ? Status(CoreError::validation(missing_filter_message(source_id, key, form))) : ok_status();
  }
  const std::string& value = found->second;
  if (value.empty() || value.size() > max_digits || !std::all_of(value.begin(), value.end(), is_digit)) {
    return CoreError::validation(invalid_argument_message(source_id, key, value, form));
  }
  return ok_status();
}

Status check_month(const FetchParams& params, std::string_view source_id) {
  // An absent month passes; only a given value outside 1 to 12 fails.
  if (!params.month.has_value() || (*params.month >= 1 && *params.month <= 12)) return ok_status();
  return CoreError::validation(invalid_argument_message(source_id, "month", std::to_string(*params.month), "1 a 12"));
}

Status check_year(const FetchParams& params, std::string_view source_id, std::uint16_t first, std::uint16_t last) {
  // Both bounds are inclusive: with first 2000 and last 2023, 2000 and 2023 pass and 2024 fails.
  if (params.year >= first && params.year <= last) return ok_status();
  return CoreError::validation(invalid_argument_message(source_id, "year", std::to_string(params.year),
                                                        std::to_string(first) + " a " + std::to_string(last)));
}

}  // namespace vantora
