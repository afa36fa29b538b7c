// Censo, PNAD Contínua and CadÚnico on crafted DBF tables: first-of fields, the "below N"
// numbers and the literal defaults.
#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "tests/cpp/sources/web_tables.h"

namespace vantora {
namespace {

using testing::expect_mapping;
using testing::MappingCase;

// POP_TOT is used when no V0001 column exists, and a blank gives 0. A blank V0005 gives null
// income. The six-digit 355030 becomes the seven-digit 3550308, and a blank code becomes 0000000.
TEST(CensoMapping, FirstOfFieldsAndDefaults) {
  // ANO 70000 falls back to 2022. With no sector column, the ids are SECTOR_<row index>.
  const MappingCase cases[] = {
      {"POP_TOT without V0001, else 0; income as a 32-bit float; CD_MUN harmonised; defaults",
       {{"POP_TOT", 'N', {"1234", ""}},
        {"V0005", 'N', {"2500.5", ""}, 1},
        {"CD_MUN", 'C', {"355030", ""}},
        {"ANO", 'N', {"2010", "70000"}}},
       {{"total_population", "[1234, 0]"},
        {"median_household_income_brl", "[2500.5, null]"},
        {"municipality_code", R"(["3550308", "0000000"])"},
        {"census_year", "[2010, 2022]"},
        {"census_sector_id", R"(["SECTOR_0", "SECTOR_1"])"},
        {"h3_index_res8", "[null, null]"},
        {"male_population", "[0, 0]"},
        {"female_population", "[0, 0]"},
        {"total_private_households", "[0, 0]"}}},
      {"the census codes before the re-export names",
       {{"CD_SETOR", 'C', {"355030805000001", ""}},
        {"ID_SETOR", 'C', {"X", "330455705000002"}},
        {"CODMUN", 'C', {"3304557", "3304557"}},
        {"V0001", 'N', {"", "7"}},
        {"POP_TOT", 'N', {"5", "9"}},
        {"V0002", 'N', {"2", "3"}},
        {"POP_FEM", 'N', {"3", "4"}},
        {"DOM_PART", 'C', {"2", "-1"}},
        {"RENDA_MED", 'C', {"1800.25", "1.800,25"}}},
       {{"census_sector_id", R"(["355030805000001", "330455705000002"])"},
        {"municipality_code", R"(["3304557", "3304557"])"},
        {"total_population", "[5, 7]"},
        {"male_population", "[2, 3]"},
        {"female_population", "[3, 4]"},
        {"total_private_households", "[2, 0]"},
        {"median_household_income_brl", "[1800.25, null]"}}},
  };
  // Expected columns not listed in a case are not asserted by that case.
  for (const auto& test : cases) expect_mapping(make_censo_source(), test);
}

// Trimestre 5 is kept although a year has four quarters, and 300 is not below 256, so it falls
// back to 1.
TEST(PnadMapping, FirstOfFieldsAndDefaults) {
  // In the second case, row 1 shows V4001 "1" winning over PLANO_SAUDE "N". Row 3 has both blank
  // and gets false. UF blank gives "35", a blank weight gives 1, and ANO 70000 gives 2023.
  const MappingCase cases[] = {
      {"Trimestre taken below 256 without a range check, else 1; defaults",
       {{"Trimestre", 'N', {"5", "300"}}},
       {{"survey_quarter", "[5, 1]"},
        {"survey_id", R"(["PNAD_0", "PNAD_1"])"},
        {"survey_year", "[2023, 2023]"},
        {"state_code", R"(["35", "35"])"},
        {"sample_weight", "[1, 1]"},
        {"head_of_household_sex", R"(["M", "M"])"},
        {"per_capita_household_income", "[null, null]"},
        {"has_private_health_insurance", "[false, false]"},
        {"education_level_years", "[null, null]"}}},
      {"V4001, then PLANO_SAUDE, else false; the upper-case re-export names",
       {{"V4001", 'C', {"1", "2", ""}},
        {"PLANO_SAUDE", 'C', {"N", "SIM", ""}},
        {"ID_DOMICILIO", 'C', {"D1", "", "D3"}},
        {"ANO", 'N', {"2022", "2021", "70000"}},
        {"TRIMESTRE", 'N', {"2", "3", "4"}},
        {"UF", 'C', {"33", "", "43"}},
        {"PESO_AMOSTRAL", 'N', {"152.75", "", "80"}, 2},
        {"SEXO_RESP", 'C', {"F", "M", "F"}},
        {"RENDA_PERCAPITA", 'N', {"950.5", "", "1200"}, 1},
        {"ANOS_ESTUDO", 'N', {"11", "300", "16"}}},
       {{"has_private_health_insurance", "[true, true, false]"},
        {"survey_id", R"(["D1", "PNAD_1", "D3"])"},
        {"survey_year", "[2022, 2021, 2023]"},
        {"survey_quarter", "[2, 3, 4]"},
        {"state_code", R"(["33", "35", "43"])"},
        {"sample_weight", "[152.75, 1, 80]"},
        {"head_of_household_sex", R"(["F", "M", "F"])"},
        {"per_capita_household_income", "[950.5, null, 1200]"},
        {"education_level_years", "[11, null, 16]"}}},
      {"the survey's own names first",
       {{"UPA", 'C', {"110000016"}},
        {"Ano", 'N', {"2024"}},
        {"V1028", 'N', {"201.5"}, 1},
        {"V2007", 'C', {"F"}},
        {"VD5008", 'N', {"700"}},
        {"VD3005", 'N', {"300"}},
        {"ANOS_ESTUDO", 'N', {"9"}}},
       {{"survey_id", R"(["110000016"])"},
        {"survey_year", "[2024]"},
        {"sample_weight", "[201.5]"},
        {"head_of_household_sex", R"(["F"])"},
        {"per_capita_household_income", "[700]"},
        {"education_level_years", "[9]"}}},
  };
  // Each case builds its own source from make_pnad_source.
  for (const auto& test : cases) expect_mapping(make_pnad_source(), test);
}

// With no flag columns, the flags default to true, true, true, false and true; the member count
// defaults to 3, ids are FAM_<row index>, the municipality is 0000000 and the cell is null.
TEST(CadunicoMapping, FlagsMembersAndDefaults) {
  // The member count keeps 0 and 5, while a blank and 300 both give the default 3. An unrecognised
  // flag text such as "x", "?" or "2" keeps that flag's default.
  const MappingCase cases[] = {
      {"without the flags: true, true, true, false, true; 3 members; generated ids",
       {{"CD_FAMILIA", 'C', {"F1", ""}}},
       {{"is_extreme_poverty", "[true, true]"},
        {"receives_income_transfer", "[true, true]"},
        {"has_piped_water", "[true, true]"},
        {"has_sewage_network", "[false, false]"},
        {"has_electricity", "[true, true]"},
        {"number_of_family_members", "[3, 3]"},
        {"family_id", R"(["F1", "FAM_1"])"},
        {"municipality_code", R"(["0000000", "0000000"])"},
        {"h3_index_res8", "[null, null]"}}},
      {"members 0, blank, 300 and 5; flags read where they give a value",
       {{"QT_PESSOAS_FAM", 'N', {"0", "", "300", "5"}},
        {"MARC_PBF", 'C', {"0", "1", "S", "x"}},
        {"MARC_BENEFICIO", 'L', {"F", "T", "?", "N"}},
        {"ST_AGUA_CANALIZADA", 'C', {"NAO", "nao", "2", "TRUE"}},
        {"ST_REDE_ESGOTO", 'C', {"SIM", "", "1", "F"}},
        {"ST_ENERGIA_ELETRICA", 'C', {"0", "", "T", "N"}},
        {"COD_FAMILIAR_FAM", 'C', {"A", "B", "C", "D"}},
        {"CD_MUNICIPIO", 'C', {"355030", "3550308", "99", "120005"}}},
       {{"number_of_family_members", "[0, 3, 3, 5]"},
        {"is_extreme_poverty", "[false, true, true, true]"},
        {"receives_income_transfer", "[false, true, true, false]"},
        {"has_piped_water", "[false, false, true, true]"},
        {"has_sewage_network", "[true, false, true, false]"},
        {"has_electricity", "[false, true, true, false]"},
        {"family_id", R"(["A", "B", "C", "D"])"},
        {"municipality_code", R"(["3550308", "3550308", "0000000", "1200054"])"}}},
  };
  for (const auto& test : cases) expect_mapping(make_cadunico_source(), test);
}

}  // namespace
}  // namespace vantora
