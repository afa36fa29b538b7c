// IHME Global Burden of Disease estimates.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kIhmeGhdx, "/record/ihme-data/", "gbd-", year_text(params), "-",
              jurisdiction_or(params, "BRA"), ".parquet");
}

}  // namespace

SourcePtr make_ihme_gbd_source() {
  static const ColumnMapping kColumns[] = {
      {"measure_name", arrow::utf8(), kRequired},
      {"cause_code", arrow::utf8(), kRequired},
      {"cause_name", arrow::utf8(), kRequired},
      {"country_iso3", arrow::utf8(), kRequired},
      {"subnational_code", arrow::utf8(), kNullable},
      {"year", arrow::uint16(), kRequired},
      {"age_group_id", arrow::uint8(), kRequired},
      {"sex", arrow::utf8(), kRequired},
      {"metric_value", arrow::float64(), kRequired},
      {"metric_rate_per_100k", arrow::float64(), kRequired},
  };
  static const SourceDefinition kIhmeGbd{
      .metadata = {.scope = SourceScope::region("IHME_GLOBAL"),
                   .id = "global.ihme_gbd",
                   .display_name = "IHME GBD - Global Burden of Disease Study",
                   .publisher = "Institute for Health Metrics and Evaluation (IHME / Univ. Washington)",
                   .periodicity = "Anual",
                   .spatial_granularity = "País / Estado Subnacional",
                   .first_year = 1990,
                   .last_year = 2026,
                   .category = 6},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kIhmeGbd);
}

}  // namespace vantora
