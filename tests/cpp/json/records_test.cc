/*
 * Tests read_json_records, which takes JSON bytes and a JSON-pointer path to a list of objects and
 * builds one Arrow record batch. The cases fix the rules: columns in first-seen key order, nested
 * objects flattened with dots, arrays and mixed-type values turned into text, missing keys as
 * nulls, and an all-null column typed as string. They also fix the tabular-decoding error details
 * for inputs that are not a list of records.
 */
#include "core/decoders/json/records.h"

#include <gtest/gtest.h>

#include <string>

#include <arrow/api.h>
#include <arrow/json/from_string.h>

namespace vantora {
namespace {

Result<std::shared_ptr<arrow::RecordBatch>> read(const std::string& text, const std::string& path) {
  // The string's bytes are viewed in place, with no copy; text must outlive the call.
  return read_json_records(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), path);
}

TEST(JsonRecords, ODataValuesWithTypesNestingAndMissingKeys) {
  // The shape WHO GHO answers in, with a nested object and an array as OpenAQ has them.
  const std::string document = R"({"@odata.context": "x", "value": [
      {"IndicatorCode": "WHOSIS_000001", "SpatialDim": "BRA", "TimeDim": 2019, "NumericValue": 75.9,
       "Low": null, "coordinates": {"latitude": -10.5, "longitude": -67}, "flags": [1, 2], "ok": true},
      {"IndicatorCode": "WHOSIS_000001", "SpatialDim": "ARG", "TimeDim": 2019, "NumericValue": 76,
       "Dim1": "SEX_BTSX", "ok": false, "mixed": 1},
      {"IndicatorCode": "WHOSIS_000001", "SpatialDim": "CHL", "TimeDim": 2020, "mixed": "a"}]})";
  // "/value" selects the record list inside the OData object.
  auto batch = read(document, "/value");
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  ASSERT_TRUE((*batch)->ValidateFull().ok());
  EXPECT_EQ((*batch)->num_rows(), 3);
  // Columns appear in the order their keys are first met, row by row; Dim1 and mixed come only
  // from later rows.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"IndicatorCode", R"(["WHOSIS_000001", "WHOSIS_000001", "WHOSIS_000001"])"},
      {"SpatialDim", R"(["BRA", "ARG", "CHL"])"},
      {"TimeDim", "[2019, 2019, 2020]"},
      {"NumericValue", "[75.9, 76, null]"},
      {"Low", "[null, null, null]"},
      {"coordinates.latitude", "[-10.5, null, null]"},
      {"coordinates.longitude", "[-67, null, null]"},
      {"flags", R"(["[1,2]", null, null])"},
      {"ok", "[true, false, null]"},
      {"Dim1", R"([null, "SEX_BTSX", null])"},
      {"mixed", R"([null, "1", "a"])"},
  };
  ASSERT_EQ((*batch)->num_columns(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, json] = expected[i];
    EXPECT_EQ((*batch)->schema()->field(static_cast<int>(i))->name(), name);
    const auto column = (*batch)->column(static_cast<int>(i));
    auto want = arrow::json::ArrayFromJSONString(column->type(), json);
    ASSERT_TRUE(want.ok()) << name;
    EXPECT_TRUE(column->Equals(**want)) << name << ": " << column->ToString();
  }
  // Integers alone give int64, but one fractional value (75.9) makes the column double.
  EXPECT_EQ((*batch)->GetColumnByName("TimeDim")->type_id(), arrow::Type::INT64);
  EXPECT_EQ((*batch)->GetColumnByName("NumericValue")->type_id(), arrow::Type::DOUBLE);
  // A column holding only nulls is still given the string type.
  EXPECT_EQ((*batch)->GetColumnByName("Low")->type_id(), arrow::Type::STRING);
}

TEST(JsonRecords, TopLevelArrayAndEmptyList) {
  // An empty path selects the document root, which here is the list itself.
  auto rows = read(R"([{"DC_NOME": "RIO BRANCO", "TEM_INS": "25.1"}])", "");
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)->num_rows(), 1);
  auto empty = read(R"({"results": []})", "/results");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)->num_rows(), 0);
  // An empty list yields a batch with no columns at all, as no keys were ever seen.
  EXPECT_EQ((*empty)->num_columns(), 0);
}

TEST(JsonRecords, RefusesWhatIsNotAListOfRecords) {
  struct Case {
    std::string document, path, message;
  };
  const Case cases[] = {
      {R"({"value": [1, 2]})", "/value", "Registro JSON 0 não é um objeto"},
      {R"({"value": {"a": 1}})", "/value", "JSON sem lista de registros em '/value'"},
      {R"({"other": []})", "/value", "JSON sem lista de registros em '/value'"},
      {R"([])", "not-a-pointer", "JSON sem lista de registros em 'not-a-pointer'"},
      {std::string(65, '[') + std::string(65, ']'), "", "JSON aninhado além de 64 níveis"},
  };
  for (const Case& c : cases) {
    auto got = read(c.document, c.path);
    ASSERT_FALSE(got.ok()) << c.document;
    EXPECT_EQ(got.error().kind(), ErrorKind::kTabularDecoding);
    EXPECT_EQ(got.error().detail(), c.message);
  }
  for (const std::string& broken : {std::string(R"({"value": [{"a": 1}, )"), std::string(""), std::string("<html>")}) {
    auto got = read(broken, "/value");
    ASSERT_FALSE(got.ok()) << broken;
    // rfind at position 0 checks only that the detail starts with the prefix; the parser's own
    // text follows it.
    EXPECT_EQ(got.error().detail().rfind("JSON inválido: ", 0), 0u) << got.error().detail();
  }
}

}  // namespace
}  // namespace vantora
