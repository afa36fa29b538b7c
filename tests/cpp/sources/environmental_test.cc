// SISAGUA, BDQueimadas and INMET on crafted DBF tables: boolean readings, municipality
// codes, the default coordinates and their H3 cells, PM2.5 estimated from the fire
// radiative power in 32-bit arithmetic and the fixed observation instant.
#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "tests/cpp/sources/web_tables.h"

namespace vantora {
namespace {

using testing::expect_mapping;
using testing::MappingCase;

// H3 cells as the h3 package gives them.
constexpr const char* kAmazonasRes8 = "614933098594828287";   // (-3.4653, -62.2159), BDQueimadas' default
constexpr const char* kBrasiliaRes8 = "615458387724861439";   // (-15.8, -47.9)
constexpr const char* kSaoPauloRes7 = "610942539700109311";   // (-23.55052, -46.6333), INMET's default
constexpr const char* kBrasiliaRes7 = "610954788107976703";   // (-15.8, -47.9)

// Builds a JSON array that repeats value the given number of times, e.g. ("7", 2) gives "[7, 7]";
// zero times gives "[]".
std::string repeated(const std::string& value, int times) {
  std::string out = "[";
  // value is a std::string, so adding it to the const char* separator yields a std::string.
  for (int i = 0; i < times; ++i) out += (i ? ", " : "") + value;
  return out + "]";
}

TEST(SisaguaMapping, FlagsMunicipalitiesAndMeasurements) {
  // Case one: "S" is the only coliform reading taken as detected. The six-digit code becomes a
  // seven-digit code, while a malformed or empty code becomes seven zeros. 20230115 becomes day
  // 19372, and an empty or impossible date becomes 0. "1,5" with a comma reads as null. Case two:
  // an empty ID_AMOSTRA falls through to NU_AMOSTRA, and only logical "T" counts as detected.
  const MappingCase cases[] = {
      {"coliforms S, N, 2; E. coli absent; municipality codes; generated ids; defaults",
       {{"ST_COLIFORMES_TOTAIS", 'C', {"S", "N", "2"}},
        {"CO_IBGE_MUNICIPIO", 'C', {"431490", "12345X", ""}},
        {"DT_COLETA", 'D', {"20230115", "", "20230230"}},
        {"VL_CLORO_RESIDUAL", 'N', {"0.25", "", "1.5"}, 2},
        {"VL_TURBIDEZ", 'C', {"1.5", "1,5", ""}}},
       {{"total_coliforms_detected", "[true, false, false]"},
        {"escherichia_coli_detected", "[false, false, false]"},
        {"municipality_code", R"(["4314902", "0000000", "0000000"])"},
        {"sample_id", R"(["WATER_0", "WATER_1", "WATER_2"])"},
        {"collection_date", "[19372, 0, 0]"},
        {"water_supply_system_id", R"(["SAA01", "SAA01", "SAA01"])"},
        {"sampling_point_type", R"(["REDE_DISTRIBUICAO", "REDE_DISTRIBUICAO", "REDE_DISTRIBUICAO"])"},
        {"free_residual_chlorine_mg_l", "[0.25, null, 1.5]"},
        {"turbidity_ntu", "[1.5, null, null]"},
        {"fluoride_mg_l", "[null, null, null]"}}},
      {"ID_AMOSTRA, then NU_AMOSTRA; logical E. coli; system and point as given",
       {{"ID_AMOSTRA", 'C', {"", "A1"}},
        {"NU_AMOSTRA", 'C', {"N0", "N1"}},
        {"ST_E_COLI", 'L', {"T", "?"}},
        {"CO_SISTEMA_ABASTECIMENTO", 'C', {"S431490001", "S431490002"}},
        {"TP_PONTO_COLETA", 'C', {"RESERVATORIO", "CAPTACAO"}},
        {"VL_FLUORETO", 'C', {"0.7", "abc"}}},
       {{"sample_id", R"(["N0", "A1"])"},
        {"escherichia_coli_detected", "[true, false]"},
        {"water_supply_system_id", R"(["S431490001", "S431490002"])"},
        {"sampling_point_type", R"(["RESERVATORIO", "CAPTACAO"])"},
        {"fluoride_mg_l", "[0.7, null]"}}},
  };
  // Each case is checked against a freshly built source.
  for (const auto& test : cases) expect_mapping(make_sisagua_source(), test);
}

TEST(BdqueimadasMapping, DefaultPointPm25AndInstant) {
  // Case two: PM25 takes precedence over FRP, and a row with neither stays null. A row missing
  // only its latitude takes the default latitude but keeps its own longitude, which gives a cell
  // of that mixed point. Case three: a six-digit code becomes a seven-digit one, and "1" becomes
  // seven zeros.
  const MappingCase cases[] = {
      {"without coordinates: the default point and its cell; ids, instant and texts",
       {{"ID_FOCO", 'C', {"F1", ""}}},
       {{"latitude", "[-3.4653, -3.4653]"},
        {"longitude", "[-62.2159, -62.2159]"},
        {"h3_index_res8", repeated(kAmazonasRes8, 2)},
        {"fire_event_id", R"(["F1", "FIRE_1"])"},
        {"detection_timestamp_utc", "[1704067200, 1704067200]"},
        {"satellite_sensor", R"(["AQUA_M-T", "AQUA_M-T"])"},
        {"municipality_code", R"(["0000000", "0000000"])"},
        {"biome_name", R"(["AMAZONIA", "AMAZONIA"])"},
        {"fire_radiative_power_mw", "[null, null]"},
        {"estimated_pm25_ug_m3", "[null, null]"}}},
      {"PM25 when present, else FRP times 0.45 in 32 bits, else null; coordinates read",
       {{"PM25", 'N', {"", "", "12.3", ""}, 1},
        {"frp", 'N', {"10.0", "", "8", "0.1"}, 1},
        {"latitude", 'N', {"-15.8", "-15.8", "", "-15.8"}, 1},
        {"longitude", 'N', {"-47.9", "-47.9", "-47.9", "-47.9"}, 1},
        {"SATELITE", 'C', {"NPP-375", "GOES-16", "AQUA_M-T", "TERRA_M-M"}},
        {"BIOMA", 'C', {"Cerrado", "Cerrado", "Cerrado", "Pantanal"}}},
       // 0.1 narrowed then times 0.45f is 0.044999998; the 64-bit product narrowed would be 0.045.
       {{"estimated_pm25_ug_m3", "[4.5, null, 12.3, 0.044999998]"},
        {"fire_radiative_power_mw", "[10.0, null, 8.0, 0.1]"},
        {"latitude", "[-15.8, -15.8, -3.4653, -15.8]"},
        {"h3_index_res8", std::string("[") + kBrasiliaRes8 + ", " + kBrasiliaRes8 + ", " +
                              "614749442305687551, " + kBrasiliaRes8 + "]"},
        {"satellite_sensor", R"(["NPP-375", "GOES-16", "AQUA_M-T", "TERRA_M-M"])"},
        {"biome_name", R"(["Cerrado", "Cerrado", "Cerrado", "Pantanal"])"}}},
      {"municipality code harmonised",
       {{"ID_MUNICIPIO", 'C', {"355030", "1"}}},
       {{"municipality_code", R"(["3550308", "0000000"])"}}},
  };
  // Each case is checked against a freshly built source.
  for (const auto& test : cases) expect_mapping(make_bdqueimadas_source(), test);
}

TEST(InmetMapping, DefaultStationPointAndNullReadings) {
  // Without readings every measurement stays null; unlike the ERA5 adapter, a missing mean is not
  // replaced with 24. A reading of "-" counts as absent.
  const MappingCase cases[] = {
      {"without CD_ESTACAO and coordinates: A001 at the default point; no mean temperature stays null",
       {{"TEM_MED", 'N', {"", "25.5"}, 1}},
       {{"station_or_grid_id", R"(["A001", "A001"])"},
        {"latitude", "[-23.55052, -23.55052]"},
        {"longitude", "[-46.6333, -46.6333]"},
        {"h3_index_res7", repeated(kSaoPauloRes7, 2)},
        {"timestamp_utc", "[1704067200, 1704067200]"},
        {"temperature_mean_c", "[null, 25.5]"},
        {"temperature_max_c", "[null, null]"},
        {"temperature_min_c", "[null, null]"},
        {"relative_humidity_percent", "[null, null]"},
        {"precipitation_total_mm", "[null, null]"},
        {"solar_radiation_kj_m2", "[null, null]"}}},
      {"a station's own readings",
       {{"CD_ESTACAO", 'C', {"A001", "A701"}},
        {"VL_LATITUDE", 'N', {"-15.8", "-15.8"}, 1},
        {"VL_LONGITUDE", 'N', {"-47.9", "-47.9"}, 1},
        {"TEM_MAX", 'N', {"31.25", ""}, 2},
        {"TEM_MIN", 'N', {"18", "17"}},
        {"CHUVA", 'N', {"0", "12.75"}, 2},
        {"RAD_GLO", 'C', {"1523.5", "-"}},
        {"UMD_MED", 'C', {"1e39", "-1e39"}}},
       {{"station_or_grid_id", R"(["A001", "A701"])"},
        {"h3_index_res7", repeated(kBrasiliaRes7, 2)},
        {"temperature_max_c", "[31.25, null]"},
        {"temperature_min_c", "[18, 17]"},
        // Beyond the 32-bit range: infinities, never undefined narrowing.
        {"relative_humidity_percent", "[Infinity, -Infinity]"},
        {"precipitation_total_mm", "[0, 12.75]"},
        {"solar_radiation_kj_m2", "[1523.5, null]"}}},
  };
  // Each case is checked against a freshly built source.
  for (const auto& test : cases) expect_mapping(make_inmet_source(), test);
}

}  // namespace
}  // namespace vantora
