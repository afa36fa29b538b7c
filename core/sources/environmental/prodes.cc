// INPE PRODES yearly deforestation polygons. The polygons are not read: the adapter
// downloads the yearly file and yields its schema without rows.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Asks for the yearly Legal Amazon file deforestation_<year>.parquet. No year check runs before
// this, unlike the sources that set check_request.
std::string primary(const FetchParams& params) {
  return join(endpoint::kInpeTerraBrasilis, "/download/dataset/prodes-legal-amz/yearly/", "deforestation_",
              year_text(params), ".parquet");
}

}  // namespace

SourcePtr make_prodes_source() {
  // These columns name only a type and nullability, with no field mapping. This matches a source
  // that yields the schema without reading any rows.
  static const ColumnMapping kColumns[] = {
      {"polygon_id", arrow::utf8(), kRequired},
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"biome_name", arrow::utf8(), kRequired},
      {"year", arrow::uint16(), kRequired},
      {"deforested_area_sq_km", arrow::float64(), kRequired},
      {"latitude", arrow::float64(), kRequired},
      {"longitude", arrow::float64(), kRequired},
  };
  // The metadata marks the source as not available, and the shape is kPlaceholder rather than a
  // file or table shape.
  static const SourceDefinition kProdes{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "environmental.prodes",
                   .display_name = "Monitoramento de Desmatamento por Satélite (PRODES / INPE)",
                   .publisher = "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)",
                   .periodicity = "Anual",
                   .spatial_granularity = "Polígonos / Células H3 / Municípios",
                   .first_year = 1988,
                   .last_year = 2026,
                   .category = 3,
                   .available = false},
      .shape = FetchShape::kPlaceholder,
      .columns = kColumns,
      .primary_url = primary,
  };
  // Each call returns a new MappedSource over the shared static kProdes.
  return std::make_shared<MappedSource>(kProdes);
}

}  // namespace vantora
