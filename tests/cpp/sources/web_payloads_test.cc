// The web services' own payloads through the steps after the download: each service's
// documented format in, the canonical batch out; a malformed or cut-off payload refused
// as a tabular decoding error, never read as a result without rows.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "core/sources/readings/ibge_aggregates.h"
#include "tests/cpp/sources/web_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::mapped;

// Copies the text's bytes as they are, with no terminator added.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// One service payload and the canonical columns it must produce.
struct PayloadCase {
  // Printed by SCOPED_TRACE to name the failing case.
  std::string what;
  // The source whose download path reads the payload.
  SourcePtr source;
  // The body as the service would send it.
  std::string payload;
  // Pairs of canonical column name and expected JSON array. Columns not listed are not compared.
  std::vector<std::pair<std::string, std::string>> expected;
};

// Fails unless the payload maps to exactly one batch with the source's full schema. Each listed
// column is then compared against a JSON array built in that column's own type.
void expect_payload(const PayloadCase& test) {
  SCOPED_TRACE(test.what);
  auto batches = mapped(test.source)->normalise_download(bytes_of(test.payload), EnginePorts{});
  // An error here prints its display text, which names the decoding step that refused the payload.
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  const auto& batch = batches->front();
  // The schema is compared before the columns, so a missing column is reported as a schema
  // mismatch.
  ASSERT_TRUE(batch->schema()->Equals(*test.source->schema())) << batch->schema()->ToString();
  for (const auto& [name, json] : test.expected) {
    auto column = batch->GetColumnByName(name);
    ASSERT_NE(column, nullptr) << name;
    auto want = array_of(column->type(), json);
    EXPECT_TRUE(column->Equals(*want)) << name << ": got " << column->ToString() << "\nwanted " << want->ToString();
  }
}

// Only the records under "value" are read. The second record has numeric Low and High where the
// first has null, to check that nulls survive.
constexpr const char* kWhoOData = R"({"@odata.context": "https://ghoapi.azureedge.net/api/$metadata#WHOSIS_000001",
 "value": [
  {"Id": 1, "IndicatorCode": "WHOSIS_000001", "SpatialDimType": "COUNTRY", "SpatialDim": "BRA",
   "TimeDimType": "YEAR", "TimeDim": 2019, "Dim1Type": "SEX", "Dim1": "SEX_FMLE", "Value": "79.4",
   "NumericValue": 79.43, "Low": null, "High": null},
  {"Id": 2, "IndicatorCode": "WHOSIS_000001", "SpatialDimType": "COUNTRY", "SpatialDim": "ARG",
   "TimeDimType": "YEAR", "TimeDim": 2019, "Dim1Type": "SEX", "Dim1": "SEX_MLE", "Value": "73.6",
   "NumericValue": 73.6, "Low": 72.1, "High": 75.0}]})";

// The second observation has every measurement null. Numbers arrive as JSON strings.
constexpr const char* kInmetStation = R"([
 {"DT_MEDICAO": "2024-01-01", "HR_MEDICAO": "1200", "CD_ESTACAO": "A701", "VL_LATITUDE": "-15.8",
  "VL_LONGITUDE": "-47.9", "TEM_INS": "24.5", "TEM_MAX": "25.1", "TEM_MIN": "23.9", "UMD_INS": "71",
  "CHUVA": "0.2", "RAD_GLO": "1523.5", "VEN_VEL": "2.1"},
 {"DT_MEDICAO": "2024-01-01", "HR_MEDICAO": "1300", "CD_ESTACAO": "A701", "VL_LATITUDE": "-15.8",
  "VL_LONGITUDE": "-47.9", "TEM_INS": null, "TEM_MAX": null, "TEM_MIN": null, "UMD_INS": null,
  "CHUVA": null, "RAD_GLO": null, "VEN_VEL": null}])";

// The second row has empty cells, another date style with slashes, and a municipality id of 1, to
// exercise the defaults.
constexpr const char* kBdqueimadasCsv =
    "id,latitude,longitude,data_hora_gmt,satelite,municipio,estado,pais,municipio_id,estado_id,pais_id,"
    "numero_dias_sem_chuva,precipitacao,risco_fogo,bioma,frp\n"
    "a1b2,-15.8,-47.9,2024-08-01 17:30:00,AQUA_M-T,BRASILIA,DISTRITO FEDERAL,Brasil,5300108,53,33,12,0,0.9,"
    "Cerrado,10.0\n"
    ",,,2024/08/01 17:30:00,NPP-375,,,Brasil,1,,,,,,,\n";

// The second result has an unparsable time and null coordinates.
constexpr const char* kOpenAqV3 = R"({"meta": {"name": "openaq-api", "page": 1, "limit": 1000, "found": 2},
 "results": [
  {"value": 12.5, "parameter": {"id": 2, "name": "pm25", "units": "µg/m³"},
   "period": {"label": "raw", "interval": "01:00:00",
              "datetimeFrom": {"utc": "2024-03-05T10:00:00Z", "local": "2024-03-05T07:00:00-03:00"},
              "datetimeTo": {"utc": "2024-03-05T11:00:00Z", "local": "2024-03-05T08:00:00-03:00"}},
   "coordinates": {"latitude": -15.8, "longitude": -47.9}},
  {"value": 8.0, "parameter": {"id": 2, "name": "pm25", "units": "µg/m³"},
   "period": {"label": "raw", "interval": "01:00:00",
              "datetimeFrom": {"utc": "not a time", "local": "2024-03-05T08:00:00-03:00"}},
   "coordinates": null}]})";

// The third locality's value is "-", which maps to 0, not to an error.
constexpr const char* kIbgeAggregates = R"([{"id": "93", "variavel": "População residente", "unidade": "Pessoas",
 "resultados": [{"classificacoes": [], "series": [
   {"localidade": {"id": "3550308", "nivel": {"id": "N6", "nome": "Município"}, "nome": "São Paulo - SP"},
    "serie": {"2022": "11451999"}},
   {"localidade": {"id": "5300108", "nivel": {"id": "N6", "nome": "Município"}, "nome": "Brasília - DF"},
    "serie": {"2022": "2817381"}},
   {"localidade": {"id": "1100015", "nivel": {"id": "N6", "nome": "Município"}, "nome": "Alta Floresta D'Oeste - RO"},
    "serie": {"2022": "-"}}]}]}])";

TEST(WebPayloads, EachServiceFormatIsMapped) {
  const PayloadCase cases[] = {
      {"WHO GHO OData: the records under value", make_who_gho_source(), kWhoOData,
       {{"country_iso3", R"(["BRA", "ARG"])"},
        {"reference_year", "[2019, 2019]"},
        {"sex", R"(["SEX_FMLE", "SEX_MLE"])"},
        {"numeric_value", "[79.43, 73.6]"},
        {"low_bound_value", "[null, 72.1]"},
        {"indicator_code", R"(["WHOSIS_000001", "WHOSIS_000001"])"}}},
      {"WHO GHO OData without records", make_who_gho_source(), R"({"value": []})", {{"country_iso3", "[]"}}},
      {"INMET hourly observations: texts read as numbers, date and hour as the instant", make_inmet_source(),
       kInmetStation,
       {{"station_or_grid_id", R"(["A701", "A701"])"},
        {"timestamp_utc", "[1704110400, 1704114000]"},
        {"latitude", "[-15.8, -15.8]"},
        {"h3_index_res7", "[610954788107976703, 610954788107976703]"},
        {"temperature_mean_c", "[24.5, null]"},
        {"temperature_max_c", "[25.1, null]"},
        {"relative_humidity_percent", "[71, null]"},
        {"precipitation_total_mm", "[0.2, null]"},
        {"solar_radiation_kj_m2", "[1523.5, null]"}}},
      {"INMET station without observations", make_inmet_source(), "[]", {{"station_or_grid_id", "[]"}}},
      {"BDQueimadas open-data CSV", make_bdqueimadas_source(), kBdqueimadasCsv,
       {{"fire_event_id", R"(["a1b2", "FIRE_1"])"},
        {"detection_timestamp_utc", "[1722533400, 1722533400]"},
        {"satellite_sensor", R"(["AQUA_M-T", "NPP-375"])"},
        {"latitude", "[-15.8, -3.4653]"},
        {"h3_index_res8", "[615458387724861439, 614933098594828287]"},
        {"municipality_code", R"(["5300108", "0000000"])"},
        {"biome_name", R"(["Cerrado", "AMAZONIA"])"},
        {"fire_radiative_power_mw", "[10.0, null]"},
        {"estimated_pm25_ug_m3", "[4.5, null]"}}},
      {"OpenAQ v3 measurements: nested keys joined with dots", make_openaq_source(), kOpenAqV3,
       {{"measurement_id", R"(["OPENAQ_0", "OPENAQ_1"])"},
        {"pollutant", R"(["pm25", "pm25"])"},
        {"value_micrograms_m3", "[12.5, 8.0]"},
        {"timestamp_utc", "[1709632800, 1704067200]"},
        {"latitude", "[-15.8, 0.0]"},
        {"longitude", "[-47.9, 0.0]"}}},
      {"IBGE aggregates: one row per municipality; a withheld value reads as none", make_censo_source(),
       kIbgeAggregates,
       {{"municipality_code", R"(["3550308", "5300108", "1100015"])"},
        {"census_sector_id", R"(["3550308", "5300108", "1100015"])"},
        {"census_year", "[2022, 2022, 2022]"},
        {"total_population", "[11451999, 2817381, 0]"}}},
  };
  // Cases run in order; an ASSERT failure ends only that case's helper call, not the loop.
  for (const auto& test : cases) expect_payload(test);
}

// Error pages, cut-off bodies and documents of another shape are refused: a service that
// answered wrongly must not look like a service that has no data.
TEST(WebPayloads, MalformedOrTruncatedPayloadsAreDecodingErrors) {
  const std::string who(kWhoOData);
  const std::string inmet(kInmetStation);
  const std::string ibge(kIbgeAggregates);
  const std::string openaq(kOpenAqV3);
  const std::string bdq(kBdqueimadasCsv);
  const std::string html = "<!DOCTYPE html><html><body>Servi\xC3\xA7o indispon\xC3\xADvel</body></html>";
  struct Case {
    std::string what;
    SourcePtr source;
    std::string payload;
  };
  // Truncation at half the length cuts each JSON document mid-structure. The OpenAQ case nests 100
  // arrays. The BDQueimadas case appends a 19-cell row to a 16-column header.
  const Case cases[] = {
      {"WHO: an HTML error page", make_who_gho_source(), html},
      {"WHO: the body cut in half", make_who_gho_source(), who.substr(0, who.size() / 2)},
      {"WHO: a document without the value list", make_who_gho_source(), R"({"error": {"code": "404"}})"},
      {"WHO: an empty body", make_who_gho_source(), ""},
      {"INMET: the body cut in half", make_inmet_source(), inmet.substr(0, inmet.size() / 2)},
      {"INMET: an object instead of the array", make_inmet_source(), R"({"message": "Not Found"})"},
      {"INMET: a record that is not an object", make_inmet_source(), "[1, 2]"},
      {"OpenAQ: the body cut in half", make_openaq_source(), openaq.substr(0, openaq.size() / 2)},
      {"OpenAQ: nested beyond the limit", make_openaq_source(), std::string(100, '[') + std::string(100, ']')},
      {"IBGE: the body cut in half", make_censo_source(), ibge.substr(0, ibge.size() / 2)},
      {"IBGE: a variable without results", make_censo_source(), R"([{"id": "93"}])"},
      {"IBGE: a series without its locality", make_censo_source(),
       R"([{"id": "93", "resultados": [{"series": [{"serie": {"2022": "1"}}]}]}])"},
      {"IBGE: an error object", make_censo_source(), R"({"message": "Tabela inexistente"})"},
      {"BDQueimadas: an empty body", make_bdqueimadas_source(), ""},
      {"BDQueimadas: a row with more cells than the header", make_bdqueimadas_source(),
       bdq + "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto batches = mapped(c.source)->normalise_download(bytes_of(c.payload), EnginePorts{});
    // The streamed message is only evaluated when the assertion fails, that is when batches is ok.
    // Dereferencing it there is therefore well-defined, and it shows the batch that was wrongly
    // produced.
    ASSERT_FALSE(batches.ok()) << (*batches)[0]->ToString();
    EXPECT_EQ(batches.error().kind(), ErrorKind::kTabularDecoding) << batches.error().display();
  }
}

// Numeric ids (93, 3550308) come out as text. One locality with two periods in its serie gives two
// rows, one per period, in the order 2010 then 2022.
TEST(WebPayloads, IbgeAggregatesFlattenEveryPeriodOfEveryLocality) {
  const std::string two_periods =
      R"([{"id": 93, "variavel": "Pop", "unidade": "Pessoas", "resultados": [
            {"classificacoes": [], "series": [{"localidade": {"id": 3550308, "nivel": {"id": "N6"}, "nome": "SP"},
                                              "serie": {"2010": "11253503", "2022": "11451999"}}]}]}])";
  // The reader is called directly, without a source, so its raw columns are checked before any
  // mapping.
  auto batch = read_ibge_aggregates(bytes_of(two_periods));
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  EXPECT_EQ((*batch)->num_rows(), 2);
  const std::pair<std::string, std::string> expected[] = {
      {"variavel_id", R"(["93", "93"])"},          {"localidade_id", R"(["3550308", "3550308"])"},
      {"nivel", R"(["N6", "N6"])"},                {"periodo", R"(["2010", "2022"])"},
      {"valor", R"(["11253503", "11451999"])"},    {"unidade", R"(["Pessoas", "Pessoas"])"},
  };
  for (const auto& [name, json] : expected) {
    auto column = (*batch)->GetColumnByName(name);
    ASSERT_NE(column, nullptr) << name;
    // Every raw column of the reader is utf8, so the expected arrays are all built as text.
    EXPECT_TRUE(column->Equals(*array_of(arrow::utf8(), json))) << name << ": " << column->ToString();
  }
}

}  // namespace
}  // namespace vantora
