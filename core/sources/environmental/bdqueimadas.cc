// INPE BDQueimadas: satellite fire detections.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Rows are not dated individually yet: every observation is stamped 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2024 = 1704067200;
// A row without coordinates is placed at a point in the state of Amazonas.
constexpr double kDefaultLatitude = -3.4653;
constexpr double kDefaultLongitude = -62.2159;

std::string primary(const FetchParams& params) {
  return join(endpoint::kInpeQueimadas, "/queimadas/dados-abertos/download/", "?ano=", year_text(params),
              "&pais=Brasil");
}

}  // namespace

SourcePtr make_bdqueimadas_source() {
  static const ColumnMapping kColumns[] = {
      {"fire_event_id", arrow::utf8(), kRequired, record_id_or_generated("ID_FOCO", "FIRE", 12)},
      {"satellite_sensor", arrow::utf8(), kRequired, text_or_default("SATELITE", "AQUA_M-T", 8)},
      {"detection_timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired,
       constant_timestamp(kNewYear2024, arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"))},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"LATITUDE"}, kDefaultLatitude)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"LONGITUDE"}, kDefaultLongitude)},
      {"h3_index_res8", arrow::uint64(), kRequired,
       h3_cell_of_point("LATITUDE", kDefaultLatitude, "LONGITUDE", kDefaultLongitude, 8)},
      {"municipality_code", arrow::utf8(), kRequired, municipality_code("ID_MUNICIPIO")},
      {"biome_name", arrow::utf8(), kRequired, text_or_default("BIOMA", "AMAZONIA", 10)},
      {"fire_radiative_power_mw", arrow::float32(), kNullable, first_optional_f32({"FRP"})},
      // Without a measured PM2.5, the emission estimate from the fire radiative power.
      {"estimated_pm25_ug_m3", arrow::float32(), kNullable, f32_or_estimate("PM25", "FRP", 0.45F)},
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
