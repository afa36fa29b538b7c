// INPE BDQueimadas: satellite fire detections.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "core/sources/request_checks.h"

namespace vantora {
namespace {

constexpr std::string_view kId = "environmental.bdqueimadas";
// A detection without a readable time keeps the stamp 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2024 = 1704067200;
// A row without coordinates is placed at a point in the state of Amazonas.
constexpr double kDefaultLatitude = -3.4653;
constexpr double kDefaultLongitude = -62.2159;

// The year becomes part of the query: only a covered one is asked for.
Status check(const FetchParams& params) { return check_year(params, kId, 1998, 2026); }

std::string primary(const FetchParams& params) {
  return join(endpoint::kInpeQueimadas, "/queimadas/dados-abertos/download/", "?ano=", year_text(params),
              "&pais=Brasil");
}

}  // namespace

SourcePtr make_bdqueimadas_source() {
  // The open-data CSV names its columns in lower case (id, latitude, longitude,
  // data_hora_gmt, satelite, municipio, estado, pais, municipio_id, ..., bioma, frp); the
  // upper-case names of older exports come second.
  static const ColumnMapping kColumns[] = {
      {"fire_event_id", arrow::utf8(), kRequired, first_id_or_generated({"id", "ID_FOCO"}, "FIRE", 12)},
      {"satellite_sensor", arrow::utf8(), kRequired, first_text_or({"satelite", "SATELITE"}, "AQUA_M-T", 8)},
      {"detection_timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired,
       first_timestamp_or({"data_hora_gmt", "DATAHORA"}, kNewYear2024)},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"latitude"}, kDefaultLatitude)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"longitude"}, kDefaultLongitude)},
      {"h3_index_res8", arrow::uint64(), kRequired,
       h3_cell_of_point("latitude", kDefaultLatitude, "longitude", kDefaultLongitude, 8)},
      {"municipality_code", arrow::utf8(), kRequired, first_municipality_code({"municipio_id", "ID_MUNICIPIO"})},
      {"biome_name", arrow::utf8(), kRequired, first_text_or({"bioma", "BIOMA"}, "AMAZONIA", 10)},
      {"fire_radiative_power_mw", arrow::float32(), kNullable, first_optional_f32({"frp", "FRP"})},
      // Without a measured PM2.5, the emission estimate from the fire radiative power.
      {"estimated_pm25_ug_m3", arrow::float32(), kNullable, f32_or_estimate("PM25", "frp", 0.45F)},
  };
  static const SourceDefinition kBdqueimadas{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = kId,
                   .display_name = "BDQueimadas - Focos de Calor e Fumaça por Satélite",
                   .publisher = "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)",
                   .periodicity = "Diária / Satelital",
                   .spatial_granularity = "Ponto Geográfico (WGS84)",
                   .first_year = 1998,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kCsvTable,
      .columns = kColumns,
      .primary_url = primary,
      .delimiter = ',',
      .check_request = check,
  };
  return std::make_shared<MappedSource>(kBdqueimadas);
}

}  // namespace vantora
