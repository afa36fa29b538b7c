// The resident-population adapter: the real national table of 2001 (a plain DBF) and the
// break-down fields of the tables by sex, area and age band, which come out as the event
// sources write theirs.
#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

std::shared_ptr<const MappedSource> population_source() {
  return std::dynamic_pointer_cast<const MappedSource>(make_population_source());
}

TEST(PopulationMapping, RealNationalTableOf2001) {
  const std::vector<std::uint8_t> table = testing::test_data_file("POPTBR01.DBF");
  ASSERT_FALSE(table.empty());
  auto batches = population_source()->normalise_download(table, EnginePorts{});
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  const arrow::RecordBatch& batch = *batches->front();
  ASSERT_TRUE(batch.ValidateFull().ok());
  ASSERT_EQ(batch.num_rows(), 5561);
  auto code = std::static_pointer_cast<arrow::StringArray>(batch.GetColumnByName("municipality_code"));
  auto year = std::static_pointer_cast<arrow::UInt16Array>(batch.GetColumnByName("year"));
  auto count = std::static_pointer_cast<arrow::DoubleArray>(batch.GetColumnByName("population"));
  // The first row: Alta Floresta D'Oeste (RO), 110001 with its check digit.
  EXPECT_EQ(code->GetView(0), "1100015");
  EXPECT_EQ(year->Value(0), 2001);
  EXPECT_EQ(count->Value(0), 26919.0);
  double total = 0;
  for (std::int64_t row = 0; row < batch.num_rows(); ++row) {
    EXPECT_EQ(code->GetView(row).size(), 7u);
    total += count->Value(row);
  }
  // Brazil's estimated resident population for 2001, about 172 million.
  EXPECT_GT(total, 170e6);
  EXPECT_LT(total, 175e6);
  // The national table breaks nothing down: every row counts every sex, area and age.
  for (const char* column : {"sex", "area", "age_band"}) {
    EXPECT_EQ(batch.GetColumnByName(column)->null_count(), batch.num_rows()) << column;
  }
}

TEST(PopulationMapping, BreakDownBySexAreaAndAgeBand) {
  const auto raw = testing::raw_table({
      {"MUNIC_RES", arrow::utf8(), R"(["120040", "120040", "120040"])"},
      {"ANO", arrow::utf8(), R"(["2010", "2010", "2010"])"},
      {"SEXO", arrow::utf8(), R"(["1", "2", "9"])"},
      {"SITUACAO", arrow::utf8(), R"(["1", "2", null])"},
      {"FXETARIA", arrow::utf8(), R"(["0004", "2024 ", null])"},
      {"POPULACAO", arrow::int64(), R"([1500, 1600, null])"},
  });
  auto batch = population_source()->normalise_table(*raw);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  const auto expect_column = [&](const char* name, const std::shared_ptr<arrow::DataType>& type, const char* json) {
    EXPECT_TRUE((*batch)->GetColumnByName(name)->Equals(*testing::array_of(type, json)))
        << name << ": " << (*batch)->GetColumnByName(name)->ToString();
  };
  expect_column("municipality_code", arrow::utf8(), R"(["1200401", "1200401", "1200401"])");
  expect_column("sex", arrow::utf8(), R"(["M", "F", null])");
  expect_column("area", arrow::utf8(), R"(["urban", "rural", null])");
  // The FXETARIA code as its five-year band, as the event sources write theirs.
  expect_column("age_band", arrow::utf8(), R"(["0-4", "20-24", null])");
  expect_column("population", arrow::float64(), "[1500, 1600, 0]");
}

struct PopulationCase {
  std::vector<testing::RawColumn> raw;
  std::string column;
  std::string expected;
};

TEST(PopulationMapping, SexAndAgeBandMeetTheEventSources) {
  const PopulationCase cases[] = {
      // FXETARIA as text: single years under 20, five-year bands after, 8099 for 80 and
      // more; 9999 (not stated) and unknown codes get no band, and stay as rows.
      {{{"FXETARIA", arrow::utf8(), R"(["0000", "0303", "1919", "2024", "8099", "9999", "80", null])"}},
       "age_band", R"(["0-4", "0-4", "15-19", "20-24", "80+", null, null, null])"},
      // FXETARIA read as a number by a DBF that declares it N: four zero-padded digits.
      {{{"FXETARIA", arrow::int64(), "[0, 303, 509, 8099, 9999, 12345]"}},
       "age_band", R"(["0-4", "0-4", "5-9", "80+", null, null])"},
      // A table without the field counts every age.
      {{{"POPULACAO", arrow::int64(), "[10, 20]"}}, "age_band", "[null, null]"},
      {{{"SEXO", arrow::utf8(), R"(["1", "2", "0", null])"}}, "sex", R"(["M", "F", null, null])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + " " + c.raw.front().values);
    auto batch = population_source()->normalise_table(*testing::raw_table(c.raw));
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    auto got = (*batch)->GetColumnByName(c.column);
    auto want = testing::array_of(got->type(), c.expected);
    EXPECT_TRUE(got->Equals(*want)) << "got " << got->ToString() << "\nwanted " << want->ToString();
  }
}

}  // namespace
}  // namespace vantora
