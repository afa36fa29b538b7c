// PAHO PLISA weekly arbovirus reports for the Americas.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The path is "/plisa/arbovirus/{year_text}/{jurisdiction_or result}.parquet", with "BRA" handed
// to jurisdiction_or.
std::string primary(const FetchParams& params) {
  return join(endpoint::kPahoOpenData, "/plisa/arbovirus/", year_text(params), "/",
              jurisdiction_or(params, "BRA"), ".parquet");
}

}  // namespace

// Returns a fresh MappedSource over one static definition, built on the first call and shared
// afterwards.
SourcePtr make_paho_plisa_source() {
  // The first field holding a value wins, e.g. disease else agravo, then the fallback. Report ids
  // found in neither field become "PLISA_{row}", the row counted from 0 in each batch. Case counts
  // accept any 32-bit value, so only a missing or unreadable count becomes 0. A week of 256 or
  // more falls through to se, then to 1. subnational_iso is the only column that may be null.
  static const ColumnMapping kColumns[] = {
      {"report_id", arrow::utf8(), kRequired, first_id_or_generated({"report_id", "id"}, "PLISA", 12)},
      {"disease_name", arrow::utf8(), kRequired, first_text_or({"disease", "agravo"}, "Dengue", 10)},
      {"country_iso3", arrow::utf8(), kRequired, first_text_or({"country_code", "iso3"}, "BRA", 3)},
      {"subnational_iso", arrow::utf8(), kNullable, first_optional_text({"subnational_code", "state"}, 6)},
      {"epidemiological_year", arrow::uint16(), kRequired, first_u16_or({"epi_year", "ano"}, 2024)},
      {"epidemiological_week", arrow::uint8(), kRequired, first_u8_or({"epi_week", "se"}, 1)},
      {"suspected_cases", arrow::uint32(), kRequired, first_u32_or({"suspected", "casos_suspeitos"}, 0)},
      {"confirmed_cases", arrow::uint32(), kRequired, first_u32_or({"confirmed", "casos_confirmados"}, 0)},
      {"severe_cases", arrow::uint32(), kRequired, first_u32_or({"severe", "casos_graves"}, 0)},
      {"deaths", arrow::uint32(), kRequired, first_u32_or({"deaths", "obitos"}, 0)},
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
                   .category = 0,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kPahoPlisa);
}

}  // namespace vantora
