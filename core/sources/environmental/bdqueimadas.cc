// INPE BDQueimadas: satellite fire detections.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kInpeQueimadas, "/queimadas/dados-abertos/download/", "?ano=", year_text(params),
              "&pais=Brasil");
}

}  // namespace

SourcePtr make_bdqueimadas_source() {
  static const ColumnMapping kColumns[] = {
      {"fire_event_id", arrow::utf8(), kRequired},
      {"satellite_sensor", arrow::utf8(), kRequired},
      {"detection_timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired},
      {"latitude", arrow::float64(), kRequired},
      {"longitude", arrow::float64(), kRequired},
      {"h3_index_res8", arrow::uint64(), kRequired},
      {"municipality_code", arrow::utf8(), kRequired},
      {"biome_name", arrow::utf8(), kRequired},
      {"fire_radiative_power_mw", arrow::float32(), kNullable},
      {"estimated_pm25_ug_m3", arrow::float32(), kNullable},
  };
  static const SourceDefinition kBdqueimadas{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "environmental.bdqueimadas",
                   .display_name = "BDQueimadas - Focos de Calor e Fumaça por Satélite",
                   .publisher = "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)",
                   .periodicity = "Diária / Satelital",
                   .spatial_granularity = "Ponto Geográfico (WGS84)",
                   .first_year = 1998,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kBdqueimadas);
}

}  // namespace vantora
