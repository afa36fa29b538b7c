/*
 * Maps ages in completed years and FXETARIA population codes to the same seventeen five-year
 * labels. Ages are mapped by integer division into kBands. Codes are found in the included table,
 * and their first age goes through the same age mapping.
 */
#include "core/domain/age_bands/age_bands.h"

#include <array>

namespace vantora {
namespace {

constexpr std::uint16_t kOpen = kOpenAgeBand;

constexpr PopulationAgeCode kPopulationAgeCodes[] = {
#include "core/domain/age_bands/population_age_codes.inc"
};

constexpr std::uint16_t kBandWidth = 5;
constexpr std::array<std::string_view, 17> kBands = {
    "0-4",   "5-9",   "10-14", "15-19", "20-24", "25-29", "30-34", "35-39", "40-44",
    "45-49", "50-54", "55-59", "60-64", "65-69", "70-74", "75-79", "80+",
};

// Only spaces are trimmed; other whitespace stays part of the code.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::span<const PopulationAgeCode> population_age_codes() { return kPopulationAgeCodes; }

std::string_view age_band_of_years(std::uint16_t age_years) {
  // Examples: age 37 gives band 7, "35-39". Age 80 gives 16, "80+". Age 200 gives 40, past the
  // table, so it is also "80+".
  const std::size_t band = age_years / kBandWidth;
  return band < kBands.size() ? kBands[band] : kBands.back();
}

std::string_view age_band_of_population_code(std::string_view code) {
  const std::string_view wanted = trimmed(code);
  // A linear scan in table order; the first entry whose code equals the trimmed text is used.
  for (const PopulationAgeCode& entry : kPopulationAgeCodes) {
    // Every code lies within one five-year band (the table's test checks it), so its
    // first age names the band.
    if (entry.code == wanted) return age_band_of_years(entry.low);
  }
  // A default string_view is empty and means the code was not found.
  return {};
}

}  // namespace vantora
