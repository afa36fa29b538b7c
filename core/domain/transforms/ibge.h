// IBGE municipality codes: six significant digits plus a check digit (DV).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

// The official check digit of a six-digit code (input trimmed of white space).
Result<std::uint8_t> calculate_ibge_dv(std::string_view code_6_digits);

// The canonical seven-digit code of a six- or seven-digit code.
Result<std::string> harmonize_ibge_code(std::string_view raw_code);

// Allocation-free harmonisation for per-row use: writes the seven digits to `out`
// and returns true, or returns false where harmonize_ibge_code would fail.
bool harmonize_ibge_code_into(std::string_view raw_code, char out[7]) noexcept;

}  // namespace vantora
