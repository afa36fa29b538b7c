// IBGE continuous household sample survey (PNAD Contínua), one file per quarter.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Quarter of the month; the first quarter when no month (or month 0) is given.
std::uint32_t quarter(const FetchParams& params) {
  const std::uint32_t month = params.month.value_or(0);
  return month == 0 ? 1 : (month - 1) / 3 + 1;
}

std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeDownloads,
              "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/",
              year_text(params), "/", "PNADC_", padded(params.year, 4), "_trimestre_", padded(quarter(params), 2),
              ".parquet");
}

}  // namespace

SourcePtr make_pnad_source() {
  static const ColumnMapping kColumns[] = {
      {"survey_id", arrow::utf8(), kRequired},
      {"survey_year", arrow::uint16(), kRequired},
      {"survey_quarter", arrow::uint8(), kRequired},
      {"state_code", arrow::utf8(), kRequired},
      {"sample_weight", arrow::float64(), kRequired},
      {"head_of_household_sex", arrow::utf8(), kRequired},
      {"per_capita_household_income", arrow::float64(), kNullable},
      {"has_private_health_insurance", arrow::boolean(), kRequired},
      {"education_level_years", arrow::uint8(), kNullable},
  };
  static const SourceDefinition kPnad{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.pnad",
                   .display_name = "IBGE PNAD Contínua - Pesquisa Nacional por Amostra de Domicílios",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Trimestral",
                   .spatial_granularity = "Unidade Federativa / Grande Região",
                   .first_year = 2012,
                   .last_year = 2026,
                   .category = 2},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kPnad);
}

}  // namespace vantora
