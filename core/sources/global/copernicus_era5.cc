// Copernicus ERA5-Land climate reanalysis: gridded values in the climate observation
// schema, delivered as Parquet (or DBF).
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kCopernicusCds, "/api/v2/resources/", "reanalysis-era5-land-", year_text(params),
              ".parquet");
}

}  // namespace

SourcePtr make_copernicus_era5_source() {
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
  static const SourceDefinition kEra5{
      .metadata = {.scope = SourceScope::global(),
                   .id = "global.copernicus_era5",
                   .display_name = "Copernicus ERA5-Land Reanalysis",
                   .publisher = "European Centre for Medium-Range Weather Forecasts (ECMWF)",
                   .periodicity = "Horária / Diária / Mensal",
                   .spatial_granularity = "Grade Geodésica 0.1° / H3 Resolução 7",
                   .first_year = 1950,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kClimateGrid,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kEra5);
}

}  // namespace vantora
