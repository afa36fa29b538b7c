// Five-year age bands, the groups in which DATASUS publishes the resident population:
// "0-4", "5-9", ..., "75-79", then "80+". The same labels come from a population table's
// FXETARIA code and from an age in completed years, so counts of events (admissions,
// deaths, notifications) meet the population of their band.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantora {

inline constexpr std::uint16_t kOpenAgeBand = 0xFFFF;

// One code of the population tables' FXETARIA field (population_age_codes.inc).
struct PopulationAgeCode {
  std::string_view code;   // four digits, as the tables write it
  std::string_view label;  // the published meaning, e.g. "5 a 9 anos"
  std::uint16_t low;       // first age of the band, in completed years
  std::uint16_t high;      // last age; kOpenAgeBand for "and more"
};

// Every code, in the order of the table.
std::span<const PopulationAgeCode> population_age_codes();

// The five-year band of an age in completed years: "0-4" to "75-79", "80+" from 80 on.
std::string_view age_band_of_years(std::uint16_t age_years);

// The five-year band of a FXETARIA code (surrounding spaces ignored); empty for a code the
// table lacks, 9999 (age not stated) included.
std::string_view age_band_of_population_code(std::string_view code);

}  // namespace vantora
