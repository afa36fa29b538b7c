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
      {"census_sector_id", arrow::utf8(), kRequired, first_id_or_generated({"CD_SETOR", "ID_SETOR"}, "SECTOR", 15)},
      {"municipality_code", arrow::utf8(), kRequired, first_municipality_code({"CD_MUN", "CODMUN"})},
      {"census_year", arrow::uint16(), kRequired, first_u16_or({"ANO"}, 2022)},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"total_population", arrow::uint32(), kRequired, first_u32_or({"V0001", "POP_TOT"}, 0)},
      {"male_population", arrow::uint32(), kRequired, first_u32_or({"V0002", "POP_MASC"}, 0)},
      {"female_population", arrow::uint32(), kRequired, first_u32_or({"V0003", "POP_FEM"}, 0)},
      {"total_private_households", arrow::uint32(), kRequired, first_u32_or({"V0004", "DOM_PART"}, 0)},
      {"median_household_income_brl", arrow::float32(), kNullable, first_optional_f32({"V0005", "RENDA_MED"})},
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
