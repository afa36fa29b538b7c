// SUS procedure codes of the SIGTAP table: ten digits, usually printed with
// separators (03.05.01.010-7), read as group, subgroup, organisation form,
// sequential number and check digit.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

struct SigtapCode {
  std::uint8_t group;              // digits 1-2 (grupo)
  std::uint8_t subgroup;           // digits 3-4 (subgrupo)
  std::uint8_t organisation_form;  // digits 5-6 (forma de organização)
  std::uint16_t sequential;        // digits 7-9 (sequencial)
  std::uint8_t check_digit;        // digit 10, returned as found and not verified

  bool operator==(const SigtapCode&) const = default;
};

// Reads the ASCII digits of `code` in order, skipping every other character. Fails
// with a validation error naming the code as passed unless there are exactly ten.
Result<SigtapCode> parse_sigtap_code(std::string_view code);

// Whether the digits of `code` are exactly one of the family's ten-digit codes;
// anything else, including more or fewer digits, is false.
bool is_dialysis_procedure(std::string_view code);
bool is_amputation_procedure(std::string_view code);

}  // namespace vantora
