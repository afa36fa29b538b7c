// The 27 federative units of Brazil: the two-letter codes DATASUS puts in file names and
// the two-digit IBGE codes that start every municipality code of the unit.
#pragma once

#include <span>
#include <string_view>

namespace vantora::archive {

struct FederativeUnit {
  std::string_view code;       // "SP"
  std::string_view ibge_code;  // "35"
  std::string_view name;       // "São Paulo"
};

// The 27 units in IBGE order (North, Northeast, Southeast, South, Center-West).
std::span<const FederativeUnit> federative_units();

// The unit whose code is `code` without regard to ASCII case; nullptr when none is.
const FederativeUnit* find_federative_unit(std::string_view code);

// What file names use for the whole country.
inline constexpr std::string_view kNationalCode = "BR";

// What a request writes for every federative unit.
inline constexpr std::string_view kEveryUnit = "all";

}  // namespace vantora::archive
