// IBGE continuous household sample survey (PNAD Contínua), one file per quarter.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Quarter of the month; the first quarter when no month (or month 0) is given.
std::uint32_t quarter(const FetchParams& params) {
  // An absent month is read as 0, the same as an explicit month 0.
  const std::uint32_t month = params.month.value_or(0);
  // Three months per quarter: month 5 gives (5 - 1) / 3 + 1 = 2 and month 12 gives 4. The month is
  // used as given, so 13 gives 5.
  return month == 0 ? 1 : (month - 1) / 3 + 1;
}

// Year 2023 and month 8 give the directory 2023 and the file PNADC_2023_trimestre_03.parquet,
// since padded widens the year to four digits and the quarter to two.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeDownloads,
              "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/",
              year_text(params), "/", "PNADC_", padded(params.year, 4), "_trimestre_", padded(quarter(params), 2),
              ".parquet");
}

}  // namespace

SourcePtr make_pnad_source() {
  // Unlike the placeholder IBGE sources, each column carries a fourth element built by a helper
  // from a list of names and, for most, a default value. Because this shape is not kPlaceholder,
  // can_read passes these columns to is_complete before any download.
  static const ColumnMapping kColumns[] = {
      {"survey_id", arrow::utf8(), kRequired, first_id_or_generated({"UPA", "ID_DOMICILIO"}, "PNAD", 12)},
      {"survey_year", arrow::uint16(), kRequired, first_u16_or({"Ano", "ANO"}, 2023)},
      // Taken as published: any quarter number below 256, not only 1 to 4.
      {"survey_quarter", arrow::uint8(), kRequired, first_u8_or({"Trimestre", "TRIMESTRE"}, 1)},
      {"state_code", arrow::utf8(), kRequired, text_or_default("UF", "35", 2)},
      {"sample_weight", arrow::float64(), kRequired, first_f64_or({"V1028", "PESO_AMOSTRAL"}, 1.0)},
      {"head_of_household_sex", arrow::utf8(), kRequired, first_text_or({"V2007", "SEXO_RESP"}, "M", 1)},
      {"per_capita_household_income", arrow::float64(), kNullable,
       first_optional_f64({"VD5008", "RENDA_PERCAPITA"})},
      {"has_private_health_insurance", arrow::boolean(), kRequired, first_bool_or({"V4001", "PLANO_SAUDE"}, false)},
      {"education_level_years", arrow::uint8(), kNullable, first_optional_u8({"VD3005", "ANOS_ESTUDO"})},
  };
  // available is false, so can_read refuses the request before any quarter file is fetched,
  // whatever year or month is asked.
  static const SourceDefinition kPnad{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.pnad",
                   .display_name = "IBGE PNAD Contínua - Pesquisa Nacional por Amostra de Domicílios",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Trimestral",
                   .spatial_granularity = "Unidade Federativa / Grande Região",
                   .first_year = 2012,
                   .last_year = 2026,
                   .category = 2,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  // Built on every call over the same static definition.
  return std::make_shared<MappedSource>(kPnad);
}

}  // namespace vantora
