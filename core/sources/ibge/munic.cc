// IBGE survey of basic municipal information (MUNIC). The publication is a ZIP archive,
// whose rows are not read: the adapter downloads it and yields its schema without rows.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Builds the archive's location from the request year alone, written in plain decimal: year 2019
// gives the directory MUNIC_2019 holding Base_de_Dados.zip under the IBGE download host.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeDownloads, "/Perfil_Municipios/MUNIC_", year_text(params), "/",
              "Base_de_Dados.zip");
}

}  // namespace

SourcePtr make_munic_source() {
  // Names and types only: under the placeholder shape these become the schema of the empty batch
  // that MappedSource returns, and no field is ever decoded.
  static const ColumnMapping kColumns[] = {
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"survey_year", arrow::uint16(), kRequired},
      {"has_municipal_health_plan", arrow::boolean(), kRequired},
      {"has_municipal_health_fund", arrow::boolean(), kRequired},
      {"has_health_council", arrow::boolean(), kRequired},
      {"emergency_contingency_plan", arrow::boolean(), kRequired},
      {"primary_care_teams_count", arrow::uint32(), kRequired},
  };
  // Because available is false, MappedSource::can_read refuses every fetch before the URL is built
  // or anything is downloaded.
  static const SourceDefinition kMunic{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.munic",
                   .display_name = "Pesquisa de Informações Básicas Municipais (MUNIC)",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Bienal",
                   .spatial_granularity = "Município (5570 municípios)",
                   .first_year = 1999,
                   .last_year = 2026,
                   .category = 4,
                   .available = false},
      .shape = FetchShape::kPlaceholder,
      .columns = kColumns,
      .primary_url = primary,
  };
  // Each call returns a new MappedSource over the one static definition.
  return std::make_shared<MappedSource>(kMunic);
}

}  // namespace vantora
