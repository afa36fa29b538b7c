// IBGE demographic census, by census sector.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  const std::string year = year_text(params);
  return join(endpoint::kIbgeDownloads, "/Censos/Censo_Demografico_", year, "/Resultados/", "censo_",
              lower_case(jurisdiction_or(params, "BR")), "_", year, ".parquet");
}

}  // namespace

SourcePtr make_censo_source() {
  static const ColumnMapping kColumns[] = {
      {"census_sector_id", arrow::utf8(), kRequired},
      {"municipality_code", arrow::utf8(), kRequired},
      {"census_year", arrow::uint16(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"total_population", arrow::uint32(), kRequired},
      {"male_population", arrow::uint32(), kRequired},
      {"female_population", arrow::uint32(), kRequired},
      {"total_private_households", arrow::uint32(), kRequired},
      {"median_household_income_brl", arrow::float32(), kNullable},
  };
  static const SourceDefinition kCenso{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.censo",
                   .display_name = "IBGE Censo Demográfico",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Decenal",
                   .spatial_granularity = "Setor Censitário / Município (IBGE)",
                   .first_year = 1970,
                   .last_year = 2026,
                   .category = 2},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kCenso);
}

}  // namespace vantora
