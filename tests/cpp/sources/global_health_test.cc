// WHO GHO, PAHO PLISA, IHME GBD and WorldPop on crafted DBF tables: the first-of field
// lists, the "below N" numbers, the literal defaults and WorldPop's H3 cells.
#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "tests/cpp/sources/web_tables.h"

namespace vantora {
namespace {

using testing::expect_mapping;
using testing::MappingCase;

// Resolution-8 cells, as the h3 package gives them.
constexpr const char* kBrasiliaRes8 = "615458387724861439";  // (-15.8, -47.9)
// Rows without a latitude and longitude are expected to get this (0, 0) cell, as the second row of
// the first WorldPop case and every row of its third case show.
constexpr const char* kOriginRes8 = "614553222213795839";    // (0, 0)

// Row 4 traces the limit: TimeDim 70000 is not below 65536, so Year gives 1999. Row 3 has neither
// field, so the literal 2023 is used. The numeric value defaults to 0, while the bounds, sex and
// SDG target stay null.
TEST(WhoGhoMapping, FirstOfFieldsAndDefaults) {
  // Each case gives a description, the columns of a crafted DBF table as name, type letter and
  // per-row texts, and the expected output columns written as printed arrays.
  const MappingCase cases[] = {
      {"TimeDim, then Year, each below 65536, then 2023; texts and numbers at their defaults",
       {{"TimeDim", 'N', {"2019", "", "", "70000"}},
        {"Year", 'N', {"", "2015", "", "1999"}},
        {"Country", 'C', {"ARG", "BRA", "CHL", "URY"}}},
       {{"reference_year", "[2019, 2015, 2023, 1999]"},
        {"indicator_code", R"(["WHOSIS_000001", "WHOSIS_000001", "WHOSIS_000001", "WHOSIS_000001"])"},
        {"indicator_name",
         R"j(["Life expectancy at birth (years)", "Life expectancy at birth (years)",
              "Life expectancy at birth (years)", "Life expectancy at birth (years)"])j"},
        {"country_iso3", R"(["ARG", "BRA", "CHL", "URY"])"},
        {"sex", "[null, null, null, null]"},
        {"numeric_value", "[0, 0, 0, 0]"},
        {"low_bound_value", "[null, null, null, null]"},
        {"high_bound_value", "[null, null, null, null]"},
        {"sdg_target_id", "[null, null, null, null]"}}},
      {"Dim1 before Sex", {{"Dim1", 'C', {"SEX_FMLE"}}, {"Sex", 'C', {"Male"}}}, {{"sex", R"(["SEX_FMLE"])"}}},
      {"Sex when Dim1 is not in the table", {{"Sex", 'C', {"Male"}}}, {{"sex", R"(["Male"])"}}},
      {"the publisher's long names, NumericValue before Value",
       {{"IndicatorCode", 'C', {"MDG_0000000001", "MDG_0000000001"}},
        {"IndicatorName", 'C', {"Infant mortality rate", "Infant mortality rate"}},
        {"SpatialDim", 'C', {"BRA", "ARG"}},
        {"NumericValue", 'N', {"13.1", ""}, 1},
        {"Value", 'N', {"99.9", "8.5"}, 1},
        {"Low", 'N', {"12.5", ""}, 1},
        {"High", 'N', {"", "9.25"}, 2},
        {"SDGTarget", 'C', {"3.2", ""}}},
       {{"indicator_code", R"(["MDG_0000000001", "MDG_0000000001"])"},
        {"indicator_name", R"(["Infant mortality rate", "Infant mortality rate"])"},
        {"country_iso3", R"(["BRA", "ARG"])"},
        {"numeric_value", "[13.1, 8.5]"},
        {"low_bound_value", "[12.5, null]"},
        {"high_bound_value", "[null, 9.25]"},
        {"sdg_target_id", R"(["3.2", null])"}}},
  };
  // Each case gets a freshly made source, so no state carries between cases.
  for (const auto& test : cases) expect_mapping(make_who_gho_source(), test);
}

// Row 1: epi_week 300 is not below 256, so se gives 12. Row 2 has neither field and gets 1. With
// no report_id or id column, the ids are PLISA_<row index>.
TEST(PahoPlisaMapping, FirstOfFieldsAndGeneratedIds) {
  // In the second case, row 3 has blank report_id and id, so it falls back to PLISA_2. epi_year
  // 70000 in row 1 gives way to ano 2022, and row 3 has no year and gets 2024.
  const MappingCase cases[] = {
      {"epi_week below 256, then se, then 1; ids generated without report_id and id",
       {{"epi_week", 'N', {"300", "", "52"}}, {"se", 'N', {"12", "", "7"}}},
       {{"epidemiological_week", "[12, 1, 52]"},
        {"report_id", R"(["PLISA_0", "PLISA_1", "PLISA_2"])"},
        {"disease_name", R"(["Dengue", "Dengue", "Dengue"])"},
        {"country_iso3", R"(["BRA", "BRA", "BRA"])"},
        {"subnational_iso", "[null, null, null]"},
        {"epidemiological_year", "[2024, 2024, 2024]"},
        {"suspected_cases", "[0, 0, 0]"},
        {"confirmed_cases", "[0, 0, 0]"},
        {"severe_cases", "[0, 0, 0]"},
        {"deaths", "[0, 0, 0]"}}},
      {"report_id, then id, when non-empty; Portuguese re-export names",
       {{"report_id", 'C', {"R-1", "", ""}},
        {"id", 'C', {"", "X-2", ""}},
        {"agravo", 'C', {"Zika", "Chikungunya", "Dengue"}},
        {"iso3", 'C', {"ARG", "PRY", "BOL"}},
        {"state", 'C', {"AR-B", "PY-11", "BO-S"}},
        {"epi_year", 'N', {"70000", "2023", ""}},
        {"ano", 'N', {"2022", "", ""}},
        {"casos_suspeitos", 'N', {"4000000000", "", "-1"}},
        {"confirmed", 'N', {"", "5", ""}},
        {"casos_confirmados", 'N', {"3", "9", ""}},
        {"casos_graves", 'C', {"+2", "1e3", "12.0"}},
        {"deaths", 'N', {"", "1", ""}},
        {"obitos", 'N', {"4", "7", ""}}},
       {{"report_id", R"(["R-1", "X-2", "PLISA_2"])"},
        {"disease_name", R"(["Zika", "Chikungunya", "Dengue"])"},
        {"country_iso3", R"(["ARG", "PRY", "BOL"])"},
        {"subnational_iso", R"(["AR-B", "PY-11", "BO-S"])"},
        {"epidemiological_year", "[2022, 2023, 2024]"},
        {"suspected_cases", "[4000000000, 0, 0]"},
        {"confirmed_cases", "[3, 5, 0]"},
        {"severe_cases", "[2, 0, 0]"},
        {"deaths", "[4, 1, 0]"}}},
  };
  // The English names are consulted before the Portuguese ones: confirmed 5 wins over
  // casos_confirmados 9 in row 2, and a blank confirmed in row 1 falls through to 3.
  for (const auto& test : cases) expect_mapping(make_paho_plisa_source(), test);
}

// age_id 300 is not below 256 and a blank is missing, so both give 22. year 70000 falls through to
// ANO 2018, and a row with neither year field gets 2021.
TEST(IhmeGbdMapping, FirstOfFieldsAndDefaults) {
  // In the second case AGE_GROUP 300 also yields 22, so the below-256 limit applies to that field
  // as well. A blank val falls through to VALOR 1234.5, and a blank TAXA gives 0.
  const MappingCase cases[] = {
      {"age_id below 256 without AGE_GROUP, then 22; year, then ANO; defaults",
       {{"age_id", 'N', {"300", "5", ""}}, {"year", 'N', {"2019", "70000", ""}}, {"ANO", 'N', {"", "2018", ""}}},
       {{"age_group_id", "[22, 5, 22]"},
        {"year", "[2019, 2018, 2021]"},
        {"measure_name", R"(["DALYs", "DALYs", "DALYs"])"},
        {"cause_code", R"(["B.1", "B.1", "B.1"])"},
        {"cause_name", R"(["Cardiovascular diseases", "Cardiovascular diseases", "Cardiovascular diseases"])"},
        {"country_iso3", R"(["BRA", "BRA", "BRA"])"},
        {"subnational_code", "[null, null, null]"},
        {"sex", R"(["Both", "Both", "Both"])"},
        {"metric_value", "[0, 0, 0]"},
        {"metric_rate_per_100k", "[0, 0, 0]"}}},
      {"the publisher's names before the upper-case re-export's",
       {{"measure_name", 'C', {"Deaths", "Prevalence"}},
        {"MEASURE", 'C', {"DALYs", "DALYs"}},
        {"cause_id", 'C', {"B.2.1", "A.1"}},
        {"CAUSE", 'C', {"Stroke", "HIV/AIDS"}},
        {"location_id", 'C', {"BRA", "ARG"}},
        {"subnational_id", 'C', {"BR-SP", "AR-C"}},
        {"AGE_GROUP", 'N', {"300", "8"}},
        {"SEXO", 'C', {"Female", "Male"}},
        {"val", 'N', {"", "2.5"}, 1},
        {"VALOR", 'N', {"1234.5", "9"}, 1},
        {"TAXA", 'N', {"52.25", ""}, 2}},
       {{"measure_name", R"(["Deaths", "Prevalence"])"},
        {"cause_code", R"(["B.2.1", "A.1"])"},
        {"cause_name", R"(["Stroke", "HIV/AIDS"])"},
        {"country_iso3", R"(["BRA", "ARG"])"},
        {"subnational_code", R"(["BR-SP", "AR-C"])"},
        {"age_group_id", "[22, 8]"},
        {"sex", R"(["Female", "Male"])"},
        {"metric_value", "[1234.5, 2.5]"},
        {"metric_rate_per_100k", "[52.25, 0]"}}},
  };
  // measure_name, cause_id and location_id win over the upper-case MEASURE, CAUSE and re-export
  // columns in every row of the second case.
  for (const auto& test : cases) expect_mapping(make_ihme_gbd_source(), test);
}

// Row 2 has blank latitude and longitude. y and x fill those output columns, yet its cell is the
// origin cell, so the cell is computed only from the latitude and longitude fields.
TEST(WorldPopMapping, CoordinatesCellsAndDefaults) {
  // Row 2 also shows the other fallbacks: a blank pixel_id gives WPOP_1, year 70000 gives 2020,
  // and a blank population falls through to pop 7.
  const MappingCase cases[] = {
      {"Brasília's cell from latitude and longitude; y and x fill the columns but not the cell",
       {{"latitude", 'N', {"-15.8", ""}, 1},
        {"longitude", 'N', {"-47.9", ""}, 1},
        {"y", 'N', {"", "-10.5"}, 1},
        {"x", 'N', {"", "-50.25"}, 2},
        {"pixel_id", 'C', {"P9", ""}},
        {"year", 'N', {"2015", "70000"}},
        {"population", 'N', {"12.5", ""}, 1},
        {"pop", 'N', {"", "7"}}},
       {{"h3_index_res8", std::string("[") + kBrasiliaRes8 + ", " + kOriginRes8 + "]"},
        {"latitude", "[-15.8, -10.5]"},
        {"longitude", "[-47.9, -50.25]"},
        {"grid_cell_id", R"(["P9", "WPOP_1"])"},
        {"country_iso3", R"(["BRA", "BRA"])"},
        {"year", "[2015, 2020]"},
        {"estimated_population_count", "[12.5, 7]"},
        {"population_density_sq_km", "[0, 0]"}}},
      {"a coordinate that is not finite gives cell 0",
       {{"latitude", 'N', {"inf", "10"}, 1}, {"longitude", 'N', {"10", "nan"}, 1}},
       {{"h3_index_res8", "[0, 0]"}}},
      {"cell_id before pixel_id; country and density by either name",
       {{"cell_id", 'C', {"C1", ""}},
        {"pixel_id", 'C', {"P1", "P2"}},
        {"country", 'C', {"PRY", "BOL"}},
        {"pop_density", 'N', {"1.5", "2"}, 1},
        {"ano", 'N', {"2001", ""}}},
       {{"grid_cell_id", R"(["C1", "P2"])"},
        {"country_iso3", R"(["PRY", "BOL"])"},
        {"population_density_sq_km", "[1.5, 2]"},
        {"year", "[2001, 2020]"},
        {"h3_index_res8", std::string("[") + kOriginRes8 + ", " + kOriginRes8 + "]"}}},
  };
  // In the third case there are no coordinate columns at all, so both rows get the origin cell,
  // and the blank ano in row 2 falls back to 2020.
  for (const auto& test : cases) expect_mapping(make_worldpop_source(), test);
}

}  // namespace
}  // namespace vantora
