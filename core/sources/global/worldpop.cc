// WorldPop gridded population estimates.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The path is ".../{year}/{country}/{country}_ppp_{year}.parquet". Both parts are computed once
// because each is used twice, and "BRA" is handed to jurisdiction_or.
std::string primary(const FetchParams& params) {
  const std::string country = jurisdiction_or(params, "BRA");
  const std::string year = year_text(params);
  return join(endpoint::kWorldPop, "/GIS/Population/Global_2000_2020/", year, "/", country, "/", country,
              "_ppp_", year, ".parquet");
}

}  // namespace

// Returns a fresh MappedSource over a static definition shared by every call.
SourcePtr make_worldpop_source() {
  // Each column takes the first of its listed fields holding a value, else the fallback shown. Ids
  // missing from both cell_id and pixel_id become "WPOP_{row}", counted from 0 in each batch.
  // Population and density fall back to 0.0 and are never null. The year falls back to 2020 when
  // neither field gives one below 65536.
  static const ColumnMapping kColumns[] = {
      {"grid_cell_id", arrow::utf8(), kRequired, first_id_or_generated({"cell_id", "pixel_id"}, "WPOP", 12)},
      {"country_iso3", arrow::utf8(), kRequired, first_text_or({"iso3", "country"}, "BRA", 3)},
      // The cell is that of the long coordinate names alone: y and x never place it.
      {"h3_index_res8", arrow::uint64(), kRequired, h3_cell_of_point("latitude", 0.0, "longitude", 0.0, 8)},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"latitude", "y"}, 0.0)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"longitude", "x"}, 0.0)},
      {"year", arrow::uint16(), kRequired, first_u16_or({"year", "ano"}, 2020)},
      {"estimated_population_count", arrow::float64(), kRequired, first_f64_or({"population", "pop"}, 0.0)},
      {"population_density_sq_km", arrow::float64(), kRequired, first_f64_or({"density", "pop_density"}, 0.0)},
  };
  static const SourceDefinition kWorldPop{
      .metadata = {.scope = SourceScope::global(),
                   .id = "global.worldpop",
                   .display_name = "WorldPop - High Resolution Population Mapping",
                   .publisher = "WorldPop Project / University of Southampton",
                   .periodicity = "Anual",
                   .spatial_granularity = "Grade Contínua 100m / H3 Resolução 8",
                   .first_year = 2000,
                   .last_year = 2026,
                   .category = 2,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kWorldPop);
}

}  // namespace vantora
