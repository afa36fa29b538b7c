// WHO Global Health Observatory indicators, through its OData API.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "core/sources/request_checks.h"

namespace vantora {
namespace {

// One id, shared by the metadata and the request check.
constexpr std::string_view kId = "global.who_gho";

// The indicator becomes a path segment: only a code can stand there.
Status check(const FetchParams& params) { return check_code_filter(params, kId, "indicator"); }

// The OData filter "SpatialDimType eq 'COUNTRY' and TimeDim eq {yyyy}", percent-encoded:
// a location carries no spaces or quotes.
std::string primary(const FetchParams& params) {
  // The indicator becomes the path segment after "/api/", with "WHOSIS_000001" handed to
  // filter_or. The year text closes the percent-encoded filter.
  return join(endpoint::kWhoGho, "/api/", filter_or(params, "indicator", "WHOSIS_000001"),
              "?$filter=SpatialDimType%20eq%20%27COUNTRY%27%20and%20TimeDim%20eq%20", year_text(params));
}

}  // namespace

// Returns a fresh MappedSource over a definition built once, on the first call, and shared by
// every later call.
SourcePtr make_who_gho_source() {
  // IndicatorCode and IndicatorName each come from one field. The other columns try the OData
  // field first, then an alternative name. Missing bounds, sex and SDG target are null. An empty
  // SDGTarget is null as well, while an empty Dim1 is kept as empty text. Missing values fall back
  // to 0.0, and a missing year to 2023; a year above 65535 in TimeDim moves on to Year.
  static const ColumnMapping kColumns[] = {
      {"indicator_code", arrow::utf8(), kRequired, text_or_default("IndicatorCode", "WHOSIS_000001", 12)},
      {"indicator_name", arrow::utf8(), kRequired,
       text_or_default("IndicatorName", "Life expectancy at birth (years)", 10)},
      {"country_iso3", arrow::utf8(), kRequired, first_text_or({"SpatialDim", "Country"}, "GLOBAL", 3)},
      {"reference_year", arrow::uint16(), kRequired, first_u16_or({"TimeDim", "Year"}, 2023)},
      {"sex", arrow::utf8(), kNullable, first_optional_text({"Dim1", "Sex"}, 6)},
      {"numeric_value", arrow::float64(), kRequired, first_f64_or({"NumericValue", "Value"}, 0.0)},
      {"low_bound_value", arrow::float64(), kNullable, first_optional_f64({"Low"})},
      {"high_bound_value", arrow::float64(), kNullable, first_optional_f64({"High"})},
      {"sdg_target_id", arrow::utf8(), kNullable, optional_text("SDGTarget", 6)},
  };
  static const SourceDefinition kWhoGho{
      .metadata = {.scope = SourceScope::region("WHO_GLOBAL"),
                   .id = kId,
                   .display_name = "WHO GHO - Global Health Observatory",
                   .publisher = "World Health Organization (OMS / WHO)",
                   .periodicity = "Anual",
                   .spatial_granularity = "País (ISO 3166-1 alpha-3)",
                   .first_year = 1950,
                   .last_year = 2026,
                   .category = 6},
      .shape = FetchShape::kJsonRecords,
      .columns = kColumns,
      .primary_url = primary,
      // OData answers {"value": [records]}.
      .records_path = "/value",
      .check_request = check,
  };
  return std::make_shared<MappedSource>(kWhoGho);
}

}  // namespace vantora
