// IBGE demographic census through IBGE's aggregate-data API: one variable of one census
// table for every municipality (N6[all]), one row per municipality. The row's columns
// come from the flattened series (localidade_id, periodo, valor); the census-sector names
// of the microdata come second, for tables read from them.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "core/sources/request_checks.h"

namespace vantora {
namespace {

constexpr std::string_view kId = "ibge.censo";
// Table 4709 of the 2022 census, variable 93: the resident population.
constexpr std::string_view kDefaultTable = "4709";
constexpr std::string_view kDefaultVariable = "93";
// SIDRA numbers its tables and variables with a few digits.
constexpr std::size_t kMaxCodeDigits = 8;

// Table and variable become path segments: only numbers can stand there.
Status check(const FetchParams& params) {
  VANTORA_RETURN_IF_ERROR(check_digits_filter(params, kId, "table", kMaxCodeDigits, false));
  return check_digits_filter(params, kId, "variable", kMaxCodeDigits, false);
}

// The selection N6[all] (every municipality), percent-encoded: a location carries no brackets.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeServiceData, "/api/v3/agregados/", filter_or(params, "table", kDefaultTable),
              "/periodos/", year_text(params), "/variaveis/", filter_or(params, "variable", kDefaultVariable),
              "?localidades=N6%5Ball%5D");
}

}  // namespace

SourcePtr make_censo_source() {
  static const ColumnMapping kColumns[] = {
      {"census_sector_id", arrow::utf8(), kRequired, first_id_or_generated({"CD_SETOR", "ID_SETOR", "localidade_id"}, "SECTOR", 15)},
      {"municipality_code", arrow::utf8(), kRequired, first_municipality_code({"localidade_id", "CD_MUN", "CODMUN"})},
      {"census_year", arrow::uint16(), kRequired, first_u16_or({"periodo", "ANO"}, 2022)},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"total_population", arrow::uint32(), kRequired, first_u32_or({"valor", "V0001", "POP_TOT"}, 0)},
      {"male_population", arrow::uint32(), kRequired, first_u32_or({"V0002", "POP_MASC"}, 0)},
      {"female_population", arrow::uint32(), kRequired, first_u32_or({"V0003", "POP_FEM"}, 0)},
      {"total_private_households", arrow::uint32(), kRequired, first_u32_or({"V0004", "DOM_PART"}, 0)},
      {"median_household_income_brl", arrow::float32(), kNullable, first_optional_f32({"V0005", "RENDA_MED"})},
  };
  static const SourceDefinition kCenso{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = kId,
                   .display_name = "IBGE Censo Demográfico",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Decenal",
                   .spatial_granularity = "Setor Censitário / Município (IBGE)",
                   .first_year = 1970,
                   .last_year = 2026,
                   .category = 2},
      .shape = FetchShape::kIbgeAggregates,
      .columns = kColumns,
      .primary_url = primary,
      .check_request = check,
  };
  return std::make_shared<MappedSource>(kCenso);
}

}  // namespace vantora
