// PAHO PLISA weekly arbovirus reports for the Americas.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kPahoOpenData, "/plisa/arbovirus/", year_text(params), "/",
              jurisdiction_or(params, "BRA"), ".parquet");
}

}  // namespace

SourcePtr make_paho_plisa_source() {
  static const ColumnMapping kColumns[] = {
      {"report_id", arrow::utf8(), kRequired},
      {"disease_name", arrow::utf8(), kRequired},
      {"country_iso3", arrow::utf8(), kRequired},
      {"subnational_iso", arrow::utf8(), kNullable},
      {"epidemiological_year", arrow::uint16(), kRequired},
      {"epidemiological_week", arrow::uint8(), kRequired},
      {"suspected_cases", arrow::uint32(), kRequired},
      {"confirmed_cases", arrow::uint32(), kRequired},
      {"severe_cases", arrow::uint32(), kRequired},
      {"deaths", arrow::uint32(), kRequired},
  };
  static const SourceDefinition kPahoPlisa{
      .metadata = {.scope = SourceScope::region("PAHO_AMRO"),
                   .id = "global.paho_plisa",
                   .display_name = "PAHO / OPAS PLISA - Plataforma de Informação de Saúde das Américas",
                   .publisher = "Organização Pan-Americana da Saúde (OPAS / PAHO)",
                   .periodicity = "Semanal",
                   .spatial_granularity = "País / Província / Estado (Américas)",
                   .first_year = 2014,
                   .last_year = 2026,
                   .category = 0},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kPahoPlisa);
}

}  // namespace vantora
