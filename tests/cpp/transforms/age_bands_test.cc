// Five-year age bands: the FXETARIA codes of the population tables and ages in years give
// the same labels.
#include <string>

#include <gtest/gtest.h>

#include "core/domain/age_bands/age_bands.h"

namespace vantora {
namespace {

std::string two_digits(std::uint16_t age) {
  return {static_cast<char>('0' + age / 10), static_cast<char>('0' + age % 10)};
}

// Each code spells its own range (first age, last age, "99" for the open band), and the
// range lies within one five-year band: the band of a code is that of its first age.
TEST(PopulationAgeCodes, EachCodeSpellsItsRangeWithinOneBand) {
  ASSERT_FALSE(population_age_codes().empty());
  for (const PopulationAgeCode& entry : population_age_codes()) {
    SCOPED_TRACE(std::string(entry.code));
    const bool open = entry.high == kOpenAgeBand;
    EXPECT_EQ(entry.code, two_digits(entry.low) + (open ? "99" : two_digits(entry.high)));
    EXPECT_FALSE(entry.label.empty());
    if (open) {
      EXPECT_EQ(age_band_of_years(entry.low), "80+");
    } else {
      EXPECT_LE(entry.low, entry.high);
      EXPECT_EQ(age_band_of_years(entry.low), age_band_of_years(entry.high));
    }
  }
}

TEST(AgeBands, OfYears) {
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {0, "0-4"},     {4, "0-4"},     {5, "5-9"},  {19, "15-19"}, {20, "20-24"},
      {79, "75-79"},  {80, "80+"},    {101, "80+"}, {65535, "80+"},
  };
  for (const auto& [years, band] : cases) EXPECT_EQ(age_band_of_years(years), band) << years;
}

TEST(AgeBands, OfPopulationCodes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0000", "0-4"}, {"0404", "0-4"}, {"0004", "0-4"},  {" 1919 ", "15-19"}, {"1519", "15-19"},
      {"2024", "20-24"}, {"7579", "75-79"}, {"8099", "80+"},
      // Not stated, unknown, malformed: no band.
      {"9999", ""}, {"8000", ""}, {"", ""}, {"00", ""}, {"00000", ""},
  };
  for (const auto& [code, band] : cases) EXPECT_EQ(age_band_of_population_code(code), band) << code;
}

}  // namespace
}  // namespace vantora
