// The 27 federative units: the IBGE code that opens every municipality code, and the
// two-letter abbreviation the postal service and every DATASUS file name use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantora {

struct FederativeUnit {
  std::uint8_t code;
  std::string_view abbreviation;
  std::string_view name;
};

inline constexpr std::array<FederativeUnit, 27> kFederativeUnits = {{
    {11, "RO", "Rondônia"},
    {12, "AC", "Acre"},
    {13, "AM", "Amazonas"},
    {14, "RR", "Roraima"},
    {15, "PA", "Pará"},
    {16, "AP", "Amapá"},
    {17, "TO", "Tocantins"},
    {21, "MA", "Maranhão"},
    {22, "PI", "Piauí"},
    {23, "CE", "Ceará"},
    {24, "RN", "Rio Grande do Norte"},
    {25, "PB", "Paraíba"},
    {26, "PE", "Pernambuco"},
    {27, "AL", "Alagoas"},
    {28, "SE", "Sergipe"},
    {29, "BA", "Bahia"},
    {31, "MG", "Minas Gerais"},
    {32, "ES", "Espírito Santo"},
    {33, "RJ", "Rio de Janeiro"},
    {35, "SP", "São Paulo"},
    {41, "PR", "Paraná"},
    {42, "SC", "Santa Catarina"},
    {43, "RS", "Rio Grande do Sul"},
    {50, "MS", "Mato Grosso do Sul"},
    {51, "MT", "Mato Grosso"},
    {52, "GO", "Goiás"},
    {53, "DF", "Distrito Federal"},
}};

// The unit of an IBGE UF code, or none (0 stands for "ignored or abroad" in DATASUS tables).
constexpr std::optional<FederativeUnit> federative_unit(std::uint32_t code) {
  for (const FederativeUnit& unit : kFederativeUnits) {
    if (unit.code == code) return unit;
  }
  return std::nullopt;
}

}  // namespace vantora
