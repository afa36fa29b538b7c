// OpenAQ air-quality measurements. The measurements are not read: the adapter downloads
// the query result and yields its schema without rows.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The country is the request's scope when it names one.
std::string primary(const FetchParams& params) {
  const std::string country = params.scope.tag == SourceScope::Tag::kCountry ? params.scope.code : "BRA";
  return join(endpoint::kOpenAq, "/v2/measurements", "?country=", country, "&year=", year_text(params));
}

}  // namespace

SourcePtr make_openaq_source() {
  static const ColumnMapping kColumns[] = {
      {"measurement_id", arrow::utf8(), kRequired},
      {"location_name", arrow::utf8(), kRequired},
      {"country_iso3", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired},
      {"pollutant", arrow::utf8(), kRequired},
      {"value_micrograms_m3", arrow::float32(), kRequired},
      {"latitude", arrow::float64(), kRequired},
      {"longitude", arrow::float64(), kRequired},
  };
  static const SourceDefinition kOpenAq{
      .metadata = {.scope = SourceScope::global(),
                   .id = "global.openaq",
                   .display_name = "OpenAQ Global Air Quality Monitoring",
                   .publisher = "OpenAQ Community / EPA / EEA",
                   .periodicity = "Horário e Diário",
                   .spatial_granularity = "Estação Terrestre / Célula H3 Res 8",
                   .first_year = 2015,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kPlaceholder,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kOpenAq);
}

}  // namespace vantora
