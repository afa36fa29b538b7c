// INMET surface weather stations, normalised into the climate observation schema that
// the ERA5 reanalysis shares.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "core/sources/request_checks.h"

namespace vantora {
namespace {

constexpr std::string_view kId = "environmental.inmet";
// An observation without a readable date keeps the stamp 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2024 = 1704067200;
// INMET's automatic stations are a letter and three digits (A701 São Paulo - Mirante).
constexpr std::string_view kStationForm = "uma letra maiúscula e três dígitos (ex.: A701)";
// A row without coordinates is placed at the centre of São Paulo.
constexpr double kDefaultLatitude = -23.55052;
constexpr double kDefaultLongitude = -46.6333;

bool is_station_code(std::string_view code) {
  return code.size() == 4 && code[0] >= 'A' && code[0] <= 'Z' &&
         code.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

Status check(const FetchParams& params) {
  const auto station = params.extra_filters.find("station");
  if (station == params.extra_filters.end()) {
    return CoreError::validation(missing_filter_message(kId, "station", kStationForm));
  }
  if (!is_station_code(station->second)) {
    return CoreError::validation(invalid_argument_message(kId, "station", station->second, kStationForm));
  }
  VANTORA_RETURN_IF_ERROR(check_year(params, kId, 2000, 2026));
  return check_month(params, kId);
}

unsigned days_in_month(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The station's observations over the requested month, or over the whole year without
// one: /estacao/{first day}/{last day}/{station}, days as YYYY-MM-DD.
std::string primary(const FetchParams& params) {
  const std::string year = year_text(params);
  const unsigned first_month = params.month.value_or(1);
  const unsigned last_month = params.month.value_or(12);
  return join(endpoint::kInmetApi, "/estacao/", year, "-", padded(first_month, 2), "-01/", year, "-",
              padded(last_month, 2), "-", padded(days_in_month(params.year, last_month), 2), "/",
              params.extra_filters.at("station"));
}

}  // namespace

SourcePtr make_inmet_source() {
  static const ColumnMapping kColumns[] = {
      {"station_or_grid_id", arrow::utf8(), kRequired, text_or_default("CD_ESTACAO", "A001", 4)},
      {"timestamp_utc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), kRequired,
       date_and_hour_or("DT_MEDICAO", "HR_MEDICAO", kNewYear2024)},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"VL_LATITUDE"}, kDefaultLatitude)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"VL_LONGITUDE"}, kDefaultLongitude)},
      {"h3_index_res7", arrow::uint64(), kRequired,
       h3_cell_of_point("VL_LATITUDE", kDefaultLatitude, "VL_LONGITUDE", kDefaultLongitude, 7)},
      // A station that did not report stays null: no climatological value stands in.
      // The hourly API gives the instantaneous reading; daily tables, the mean.
      {"temperature_mean_c", arrow::float32(), kNullable, first_optional_f32({"TEM_INS", "TEM_MED"})},
      {"temperature_max_c", arrow::float32(), kNullable, first_optional_f32({"TEM_MAX"})},
      {"temperature_min_c", arrow::float32(), kNullable, first_optional_f32({"TEM_MIN"})},
      {"relative_humidity_percent", arrow::float32(), kNullable, first_optional_f32({"UMD_INS", "UMD_MED"})},
      {"precipitation_total_mm", arrow::float32(), kNullable, first_optional_f32({"CHUVA"})},
      {"solar_radiation_kj_m2", arrow::float32(), kNullable, first_optional_f32({"RAD_GLO"})},
  };
  static const SourceDefinition kInmet{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = kId,
                   .display_name = "INMET - Estações Meteorológicas de Superfície",
                   .publisher = "Instituto Nacional de Meteorologia (INMET / MAPA)",
                   .periodicity = "Horária / Diária",
                   .spatial_granularity = "Estação Meteorológica (Coordenadas WGS84)",
                   .first_year = 1961,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kJsonRecords,
      .columns = kColumns,
      .primary_url = primary,
      // The station API answers a bare array of hourly observations.
      .records_path = "",
      .check_request = check,
  };
  return std::make_shared<MappedSource>(kInmet);
}

}  // namespace vantora
