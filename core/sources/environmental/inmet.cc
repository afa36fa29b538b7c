// INMET surface weather stations, normalised into the climate observation schema that
// the ERA5 reanalysis shares.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Rows are not dated individually yet: every observation is stamped 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2024 = 1704067200;
// A row without coordinates is placed at the centre of São Paulo.
constexpr double kDefaultLatitude = -23.55052;
constexpr double kDefaultLongitude = -46.6333;

std::string primary(const FetchParams& params) {
  return join(endpoint::kInmetPortal, "/dadoshistoricos/", year_text(params), ".parquet");
}

}  // namespace

SourcePtr make_inmet_source() {
  static const ColumnMapping kColumns[] = {
      {"station_or_grid_id", arrow::utf8(), kRequired, text_or_default("CD_ESTACAO", "A001", 4)},
      {"timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired,
       constant_timestamp(kNewYear2024, arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"))},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"VL_LATITUDE"}, kDefaultLatitude)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"VL_LONGITUDE"}, kDefaultLongitude)},
      {"h3_index_res7", arrow::uint64(), kRequired,
       h3_cell_of_point("VL_LATITUDE", kDefaultLatitude, "VL_LONGITUDE", kDefaultLongitude, 7)},
      // A station that did not report stays null: no climatological value stands in.
      {"temperature_mean_c", arrow::float32(), kNullable, first_optional_f32({"TEM_MED"})},
      {"temperature_max_c", arrow::float32(), kNullable, first_optional_f32({"TEM_MAX"})},
      {"temperature_min_c", arrow::float32(), kNullable, first_optional_f32({"TEM_MIN"})},
      {"relative_humidity_percent", arrow::float32(), kNullable, first_optional_f32({"UMD_MED"})},
      {"precipitation_total_mm", arrow::float32(), kNullable, first_optional_f32({"CHUVA"})},
      {"solar_radiation_kj_m2", arrow::float32(), kNullable, first_optional_f32({"RAD_GLO"})},
  };
  static const SourceDefinition kInmet{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "environmental.inmet",
                   .display_name = "INMET - Estações Meteorológicas de Superfície",
                   .publisher = "Instituto Nacional de Meteorologia (INMET / MAPA)",
                   .periodicity = "Horária / Diária",
                   .spatial_granularity = "Estação Meteorológica (Coordenadas WGS84)",
                   .first_year = 1961,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kInmet);
}

}  // namespace vantora
