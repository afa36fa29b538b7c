// IHME Global Burden of Disease estimates.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Location of the GBD table for the requested year: the path ends in
// "gbd-{year_text}-{jurisdiction_or result}.parquet", with "BRA" handed to jurisdiction_or.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIhmeGhdx, "/record/ihme-data/", "gbd-", year_text(params), "-",
              jurisdiction_or(params, "BRA"), ".parquet");
}

}  // namespace

// Each call returns a new MappedSource. The column table and definition below are function
// statics, built once on the first call and shared by every source made here.
SourcePtr make_ihme_gbd_source() {
  // Each canonical column takes the first listed raw field holding a value, the lower-case name
  // before the upper-case one, else the fixed fallback shown. The trailing number is only the
  // bytes reserved per row. A number too large for the column type, such as a year over 65535,
  // moves on to the next field rather than being truncated.
  static const ColumnMapping kColumns[] = {
      {"measure_name", arrow::utf8(), kRequired, first_text_or({"measure_name", "MEASURE"}, "DALYs", 10)},
      {"cause_code", arrow::utf8(), kRequired, first_text_or({"cause_id", "CAUSE_CODE"}, "B.1", 6)},
      {"cause_name", arrow::utf8(), kRequired,
       first_text_or({"cause_name", "CAUSE"}, "Cardiovascular diseases", 10)},
      {"country_iso3", arrow::utf8(), kRequired, first_text_or({"location_id", "COUNTRY"}, "BRA", 3)},
      {"subnational_code", arrow::utf8(), kNullable, first_optional_text({"subnational_id", "STATE"}, 6)},
      {"year", arrow::uint16(), kRequired, first_u16_or({"year", "ANO"}, 2021)},
      {"age_group_id", arrow::uint8(), kRequired, first_u8_or({"age_id", "AGE_GROUP"}, 22)},
      {"sex", arrow::utf8(), kRequired, first_text_or({"sex_id", "SEXO"}, "Both", 4)},
      {"metric_value", arrow::float64(), kRequired, first_f64_or({"val", "VALOR"}, 0.0)},
      {"metric_rate_per_100k", arrow::float64(), kRequired, first_f64_or({"rate", "TAXA"}, 0.0)},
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
                   .category = 6,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kIhmeGbd);
}

}  // namespace vantora
