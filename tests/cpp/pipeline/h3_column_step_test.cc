// The H3 column step on crafted batches, and its place before the CSAP enrichment.
#include "core/pipeline/h3_column_step.h"

#include <cmath>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <gtest/gtest.h>

#include "core/pipeline/batch_steps.h"
#include "core/pipeline/ingestion.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::raw_table;

// Cells of (-15.79, -47.88) at resolutions 9 and 7, as the h3 package gives them.
constexpr std::uint64_t kBrasiliaRes9 = 0x89a8c249d4bffffULL;
constexpr std::uint64_t kBrasiliaRes7 = 610954788359634943ULL;

// Builds a Float64 array from optional values, each nullopt becoming a null slot; a failed append
// is reported through EXPECT_TRUE instead of ending the test.
std::shared_ptr<arrow::Array> doubles(std::initializer_list<std::optional<double>> values) {
  arrow::DoubleBuilder builder;
  for (const auto& value : values) {
    EXPECT_TRUE((value ? builder.Append(*value) : builder.AppendNull()).ok());
  }
  return builder.Finish().ValueOrDie();
}

// Of the five rows only row 0 has two finite coordinates; rows 1 and 2 each miss one, row 3 has a
// NaN latitude and row 4 an infinite longitude, and all four of those must come out null.
TEST(H3ColumnStep, AppendsNullableCellsNullWhereACoordinateIsMissingOrUnusable) {
  const double nan = std::nan("");
  auto batch = arrow::RecordBatch::Make(
      arrow::schema({arrow::field("id", arrow::utf8()), arrow::field("lat", arrow::float64()),
                     arrow::field("lng", arrow::float64())}),
      5,
      {testing::array_of(arrow::utf8(), R"(["a", "b", "c", "d", "e"])"),
       doubles({-15.79, std::nullopt, 10.0, nan, -15.79}), doubles({-47.88, 5.0, std::nullopt, 1.0, INFINITY})});

  // The resolution is written into the new column's name, so resolution 9 gives "h3_res9".
  auto result = h3_column_step(batch, "lat", "lng", 9);
  ASSERT_TRUE(result.ok()) << result.error().display();
  const arrow::RecordBatch& out = **result;
  ASSERT_EQ(out.num_columns(), 4);
  EXPECT_TRUE(out.schema()->field(3)->Equals(arrow::field("h3_res9", arrow::uint64(), true)));
  // Comparing the ArrayData pointers shows the three input columns are passed through by reference
  // rather than rebuilt.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.column_data(i).get(), batch->column_data(i).get()) << "columns are shared";
  const auto& cells = static_cast<const arrow::UInt64Array&>(*out.column(3));
  EXPECT_EQ(cells.Value(0), kBrasiliaRes9);
  for (int row = 1; row < 5; ++row) EXPECT_TRUE(cells.IsNull(row)) << row;

  // A resolution beyond 15 leaves every row null; the column is still added.
  auto beyond = h3_column_step(batch, "lat", "lng", 16);
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ((*beyond)->schema()->field(3)->name(), "h3_res16");
  EXPECT_EQ((*beyond)->column(3)->null_count(), 5);
}

// The batch holds lookalike names, a Float32 and a text column, a field already named "h3_res7",
// and two pairs of duplicate names with the Float64 first in one pair and second in the other.
TEST(H3ColumnStep, ColumnsAreFoundByExactNameAndMustHoldFloat64) {
  auto batch = raw_table({
      {"lat", arrow::float64(), "[-15.79]"},
      {"lng", arrow::float64(), "[-47.88]"},
      {"lat32", arrow::float32(), "[-15.79]"},
      {"text", arrow::utf8(), R"(["-47.88"])"},
      {"h3_res7", arrow::utf8(), R"(["kept"])"},
      {"twice", arrow::float64(), "[-15.79]"},
      {"twice", arrow::utf8(), R"(["x"])"},
      {"dup", arrow::utf8(), R"(["x"])"},
      {"dup", arrow::float64(), "[-15.79]"},
  });
  struct Case {
    std::string latitude;
    std::string longitude;
    std::string error;  // empty: success
  };
  // An empty error means the step must succeed; otherwise the exact validation message is
  // expected.
  const Case cases[] = {
      {"lat", "lng", ""},
      {"twice", "lng", ""},  // the first field named "twice" is the float one
      {"LAT", "lng", "Coluna 'LAT' não encontrada"},
      {"lat", "lng ", "Coluna 'lng ' não encontrada"},
      {"lat32", "lng", "Coluna 'lat32' deve ser do tipo Float64"},
      {"lat", "text", "Coluna 'text' deve ser do tipo Float64"},
      {"dup", "lng", "Coluna 'dup' deve ser do tipo Float64"},
      // Both names are looked up before either type is checked.
      {"lat32", "missing", "Coluna 'missing' não encontrada"},
  };
  for (const Case& c : cases) {
    auto result = h3_column_step(batch, c.latitude, c.longitude, 7);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << c.latitude << ": " << result.error().display();
      const arrow::RecordBatch& out = **result;
      // The input has 9 columns, so a success adds exactly one, the new cell column at index 9.
      ASSERT_EQ(out.num_columns(), batch->num_columns() + 1);
      // An existing column of the same name stays where it was.
      EXPECT_EQ(out.schema()->GetFieldIndex("h3_res7"), -1) << "two fields now carry the name";
      // The old "h3_res7" field keeps index 4 (after lat, lng, lat32 and text) and its string
      // type; the step does not replace it.
      EXPECT_EQ(out.schema()->field(4)->type()->id(), arrow::Type::STRING);
      EXPECT_EQ(static_cast<const arrow::UInt64Array&>(*out.column(out.num_columns() - 1)).Value(0),
                kBrasiliaRes7);
    } else {
      ASSERT_FALSE(result.ok()) << c.error;
      // Errors are compared whole, so kind and message must both match a validation error.
      EXPECT_EQ(result.error(), CoreError::validation(c.error));
    }
  }
}

// Both steps are asked for at once; the expected field order puts h3_res7 directly after the input
// columns and the two CSAP columns after it.
TEST(BatchSteps, TheH3ColumnComesBeforeTheCsapEnrichment) {
  auto admissions = raw_table({
      {"main_diagnosis_icd10", arrow::utf8(), R"(["J45", "S72"])"},
      {"is_csap", arrow::boolean(), "[false, false]"},
      {"lat", arrow::float64(), "[-15.79, null]"},
      {"lng", arrow::float64(), "[-47.88, -47.88]"},
  });
  IngestionRequest request;
  request.coordinate_columns = {"lat", "lng"};
  request.assign_h3 = 7;
  request.enrich_csap = true;
  // Row 1 has a null latitude, which must not stop the run: it only yields a null cell.
  auto out = run_batch_steps(request, admissions);
  ASSERT_TRUE(out.ok()) << out.error().display();
  std::vector<std::string> names;
  for (const auto& field : (*out)->schema()->fields()) names.push_back(field->name());
  EXPECT_EQ(names, (std::vector<std::string>{"main_diagnosis_icd10", "is_csap", "lat", "lng", "h3_res7",
                                             "csap_group_id", "csap_group_name"}));

  // Without a resolution, or without coordinate columns, no H3 column is made.
  request.enrich_csap = false;
  request.assign_h3.reset();
  // With the CSAP enrichment off and no resolution the batch keeps its four input columns.
  EXPECT_EQ((*run_batch_steps(request, admissions))->num_columns(), 4);
  request.assign_h3 = 7;
  request.coordinate_columns.reset();
  // A resolution with no coordinate columns also leaves the batch at four columns rather than
  // failing.
  EXPECT_EQ((*run_batch_steps(request, admissions))->num_columns(), 4);
}

}  // namespace
}  // namespace vantora
