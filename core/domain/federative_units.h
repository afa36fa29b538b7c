// The 27 federative units of Brazil: the two-letter codes DATASUS puts in file names and
// the two-digit IBGE codes that start every municipality code of the unit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantora {

struct FederativeUnit {
  std::string_view code;       // "SP"
  std::string_view ibge_code;  // "35"
  std::uint8_t ibge_number;    // 35
  std::string_view name;       // "São Paulo"
};

// The 27 units in IBGE order (North, Northeast, Southeast, South, Center-West).
std::span<const FederativeUnit> federative_units();

// The unit whose code is `code` without regard to ASCII case; nullptr when none is.
const FederativeUnit* find_federative_unit(std::string_view code);

// The unit whose IBGE number is `number`; nullptr when none is (DATASUS tables write 0
// for "ignored or abroad").
const FederativeUnit* federative_unit_of_ibge(std::uint32_t number);

}  // namespace vantora
