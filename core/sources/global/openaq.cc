// OpenAQ air-quality measurements of one sensor over a year, through the v3 API: each
// result holds "value", "parameter" {"name", "units"}, "period" {"datetimeFrom": {"utc"}}
// and "coordinates" {"latitude", "longitude"} (null for a fixed station), nested keys read
// joined with dots.
//
// The v3 API answers only requests carrying the header X-API-Key: the engine sends the
// value of the environment variable OPENAQ_API_KEY there (and to no other host), and
// refuses a request before any I/O while the variable is unset or empty.
#include "core/sources/api_keys.h"
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "core/sources/request_checks.h"

namespace vantora {
namespace {

constexpr std::string_view kId = "global.openaq";
// A measurement without a readable period start keeps 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2024 = 1704067200;
// Sensor ids are OpenAQ's numeric identifiers.
constexpr std::size_t kMaxSensorDigits = 12;
// The API's largest page.
constexpr std::string_view kPageLimit = "1000";

Status check(const FetchParams& params) {
  VANTORA_RETURN_IF_ERROR(check_digits_filter(params, kId, "sensor", kMaxSensorDigits, true));
  VANTORA_RETURN_IF_ERROR(check_year(params, kId, 2015, 2026));
  return check_api_key(kId, openaq_key());
}

std::string primary(const FetchParams& params) {
  const std::string next_year = std::to_string(params.year + 1);
  return join(endpoint::kOpenAq, "/v3/sensors/", params.extra_filters.at("sensor"),
              "/measurements?datetime_from=", year_text(params), "-01-01T00:00:00Z&datetime_to=", next_year,
              "-01-01T00:00:00Z&limit=", kPageLimit);
}

}  // namespace

SourcePtr make_openaq_source() {
  static const ColumnMapping kColumns[] = {
      {"measurement_id", arrow::utf8(), kRequired, first_id_or_generated({"id"}, "OPENAQ", 12)},
      // A sensor's measurements do not repeat its location's name or country.
      {"location_name", arrow::utf8(), kRequired, first_text_or({"location.name"}, "", 10)},
      {"country_iso3", arrow::utf8(), kRequired, first_text_or({"country_iso3"}, "", 3)},
      {"h3_index_res8", arrow::uint64(), kNullable,
       h3_cell_of_point("coordinates.latitude", 0.0, "coordinates.longitude", 0.0, 8)},
      {"timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired,
       first_timestamp_or({"period.datetimeFrom.utc", "date.utc"}, kNewYear2024)},
      {"pollutant", arrow::utf8(), kRequired, first_text_or({"parameter.name"}, "", 5)},
      {"value_micrograms_m3", arrow::float32(), kRequired, f32_or_zero("value")},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"coordinates.latitude"}, 0.0)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"coordinates.longitude"}, 0.0)},
  };
  static const SourceDefinition kOpenAq{
      .metadata = {.scope = SourceScope::global(),
                   .id = kId,
                   .display_name = "OpenAQ Global Air Quality Monitoring",
                   .publisher = "OpenAQ Community / EPA / EEA",
                   .periodicity = "Horário e Diário",
                   .spatial_granularity = "Estação Terrestre / Célula H3 Res 8",
                   .first_year = 2015,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kJsonRecords,
      .columns = kColumns,
      .primary_url = primary,
      .records_path = "/results",
      .check_request = check,
  };
  return std::make_shared<MappedSource>(kOpenAq);
}

}  // namespace vantora
