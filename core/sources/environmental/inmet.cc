// INMET surface weather stations, normalised into the climate observation schema that
// the ERA5 reanalysis shares.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kInmetPortal, "/dadoshistoricos/", year_text(params), ".parquet");
}

}  // namespace

SourcePtr make_inmet_source() {
  static const ColumnMapping kColumns[] = {
      {"station_or_grid_id", arrow::utf8(), kRequired},
      {"timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired},
      {"latitude", arrow::float64(), kRequired},
      {"longitude", arrow::float64(), kRequired},
      {"h3_index_res7", arrow::uint64(), kRequired},
      {"temperature_mean_c", arrow::float32(), kNullable},
      {"temperature_max_c", arrow::float32(), kNullable},
      {"temperature_min_c", arrow::float32(), kNullable},
      {"relative_humidity_percent", arrow::float32(), kNullable},
      {"precipitation_total_mm", arrow::float32(), kNullable},
      {"solar_radiation_kj_m2", arrow::float32(), kNullable},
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
