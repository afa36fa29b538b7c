/*
 * Holds a fixed table of the 27 federative units and answers lookups against it, either by
 * two-letter code or by IBGE number. Both lookups scan the table in order and return a pointer
 * into the static array, so the pointer stays valid for the whole program and the table never
 * changes.
 */
#include "core/domain/federative_units.h"

#include "core/domain/ascii_case.h"

namespace vantora {
namespace {

// In every row, ibge_code is the decimal text of ibge_number, and every code is upper case.
constexpr FederativeUnit kUnits[] = {
    {"RO", "11", 11, "Rondônia"},
    {"AC", "12", 12, "Acre"},
    {"AM", "13", 13, "Amazonas"},
    {"RR", "14", 14, "Roraima"},
    {"PA", "15", 15, "Pará"},
    {"AP", "16", 16, "Amapá"},
    {"TO", "17", 17, "Tocantins"},
    {"MA", "21", 21, "Maranhão"},
    {"PI", "22", 22, "Piauí"},
    {"CE", "23", 23, "Ceará"},
    {"RN", "24", 24, "Rio Grande do Norte"},
    {"PB", "25", 25, "Paraíba"},
    {"PE", "26", 26, "Pernambuco"},
    {"AL", "27", 27, "Alagoas"},
    {"SE", "28", 28, "Sergipe"},
    {"BA", "29", 29, "Bahia"},
    {"MG", "31", 31, "Minas Gerais"},
    {"ES", "32", 32, "Espírito Santo"},
    {"RJ", "33", 33, "Rio de Janeiro"},
    {"SP", "35", 35, "São Paulo"},
    {"PR", "41", 41, "Paraná"},
    {"SC", "42", 42, "Santa Catarina"},
    {"RS", "43", 43, "Rio Grande do Sul"},
    {"MS", "50", 50, "Mato Grosso do Sul"},
    {"MT", "51", 51, "Mato Grosso"},
    {"GO", "52", 52, "Goiás"},
    {"DF", "53", 53, "Distrito Federal"},
};

}  // namespace

std::span<const FederativeUnit> federative_units() { return kUnits; }

const FederativeUnit* find_federative_unit(std::string_view code) {
  for (const FederativeUnit& unit : kUnits) {
    // Case is folded only for ASCII, so "sp" and "Sp" both find São Paulo.
    if (equals_ignoring_ascii_case(unit.code, code)) return &unit;
  }
  return nullptr;
}

const FederativeUnit* federative_unit_of_ibge(std::uint32_t number) {
  for (const FederativeUnit& unit : kUnits) {
    // Zero, which DATASUS uses for unknown, falls through to nullptr, as does any number no unit
    // carries, such as 34.
    if (unit.ibge_number == number) return &unit;
  }
  return nullptr;
}

}  // namespace vantora
