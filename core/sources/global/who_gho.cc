// WHO Global Health Observatory indicators, through its OData API.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kWhoGho, "/api/", filter_or(params, "indicator", "WHOSIS_000001"),
              "?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq ", year_text(params));
}

}  // namespace

SourcePtr make_who_gho_source() {
  static const ColumnMapping kColumns[] = {
      {"indicator_code", arrow::utf8(), kRequired},
      {"indicator_name", arrow::utf8(), kRequired},
      {"country_iso3", arrow::utf8(), kRequired},
      {"reference_year", arrow::uint16(), kRequired},
      {"sex", arrow::utf8(), kNullable},
      {"numeric_value", arrow::float64(), kRequired},
      {"low_bound_value", arrow::float64(), kNullable},
      {"high_bound_value", arrow::float64(), kNullable},
      {"sdg_target_id", arrow::utf8(), kNullable},
  };
  static const SourceDefinition kWhoGho{
      .metadata = {.scope = SourceScope::region("WHO_GLOBAL"),
                   .id = "global.who_gho",
                   .display_name = "WHO GHO - Global Health Observatory",
                   .publisher = "World Health Organization (OMS / WHO)",
                   .periodicity = "Anual",
                   .spatial_granularity = "País (ISO 3166-1 alpha-3)",
                   .first_year = 1950,
                   .last_year = 2026,
                   .category = 6},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kWhoGho);
}

}  // namespace vantora
