// The ERA5 adapter on Parquet files written by pyarrow (tests/cpp/sources/era5_parquet.py)
// and on crafted DBF and raw tables.
#include "core/sources/global/copernicus_era5.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <gtest/gtest.h>

#include "tests/cpp/dbf/dbf_fixtures.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::raw_table;

// The cell of (0°, 0°) at resolution 7, as the h3 package gives it.
constexpr std::uint64_t kCellOfOrigin = 0x87754e64dffffffULL;
// Expected raw value of every row's timestamp_utc; the name gives the instant, and the same number
// appears in the environmental tests.
constexpr std::int64_t kNewYear2024 = 1704067200;

// A fresh adapter per call, so no test sees state left by another.
std::shared_ptr<const CopernicusEra5Source> era5() { return std::make_shared<CopernicusEra5Source>(); }

// Each test gets its own scratch directory, in which the fixture script writes the Parquet file
// and its cell list.
class Era5ParquetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time from sharing a
    // directory.
    dir_ = fs::temp_directory_path() / ("vantora_era5_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  // Removes the Parquet file and its .h3 companion together.
  void TearDown() override { fs::remove_all(dir_); }

  // The bytes of a file written by the fixture script, and the h3 package's cells.
  std::vector<std::uint8_t> parquet(int rows, const std::string& flags = "") {
    // Every call writes to the same path, so expected_cells_ always describes the most recent
    // parquet() call.
    const fs::path out = dir_ / "era5.parquet";
    // VANTORA_SOURCE_DIR is a string literal joined at compile time. The paths are quoted, and
    // flags are appended unquoted as extra arguments.
    const std::string command = "python3 \"" VANTORA_SOURCE_DIR "/tests/cpp/sources/era5_parquet.py\" \"" +
                                out.string() + "\" " + std::to_string(rows) + " " + flags;
    // EXPECT rather than ASSERT: if the script fails, the test continues and the adapter receives
    // whatever bytes exist, possibly none.
    EXPECT_EQ(std::system(command.c_str()), 0) << "era5_parquet.py failed (needs python3 with pyarrow and h3)";
    // The script writes one cell per row, whitespace-separated, into a file named after the output
    // with ".h3" added.
    std::ifstream cells(out.string() + ".h3");
    expected_cells_.assign(std::istream_iterator<std::uint64_t>(cells), std::istream_iterator<std::uint64_t>());
    std::ifstream in(out, std::ios::binary);
    // The whole file is read as raw bytes, which is what normalise_download takes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  std::vector<std::uint64_t> expected_cells_;
};

// The caller must name the Arrow array class that matches the column's type; static_cast does not
// check it.
template <typename ArrayT>
const ArrayT& column(const arrow::RecordBatch& batch, const std::string& name) {
  return static_cast<const ArrayT&>(*batch.GetColumnByName(name));
}

// 2500 rows in one row group come out as 1024 + 1024 + 452 = 2500, so the reader's batch size is
// 1024 and the last batch holds the remainder.
TEST_F(Era5ParquetTest, OneRowGroupIsReadInBatchesOf1024NormalisedOneByOne) {
  auto source = era5();
  auto batches = source->normalise_download(parquet(2500));
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 3u);
  ASSERT_EQ(expected_cells_.size(), 2500u);

  const std::int64_t sizes[] = {1024, 1024, 452};
  // g counts rows across the whole file while r restarts at 0 in each batch; the generated ids use
  // r, the other expectations use g.
  std::int64_t g = 0;  // row number in the file
  for (std::size_t b = 0; b < 3; ++b) {
    const arrow::RecordBatch& batch = *(*batches)[b];
    ASSERT_EQ(batch.num_rows(), sizes[b]);
    ASSERT_TRUE(batch.schema()->Equals(*source->schema()));
    ASSERT_TRUE(batch.ValidateFull().ok());
    const auto& ids = column<arrow::StringArray>(batch, "station_or_grid_id");
    const auto& stamps = column<arrow::TimestampArray>(batch, "timestamp_utc");
    const auto& lat = column<arrow::DoubleArray>(batch, "latitude");
    const auto& lng = column<arrow::DoubleArray>(batch, "longitude");
    const auto& cells = column<arrow::UInt64Array>(batch, "h3_index_res7");
    const auto& mean = column<arrow::FloatArray>(batch, "temperature_mean_c");
    const auto& maximum = column<arrow::FloatArray>(batch, "temperature_max_c");
    const auto& minimum = column<arrow::FloatArray>(batch, "temperature_min_c");
    const auto& rh = column<arrow::FloatArray>(batch, "relative_humidity_percent");
    const auto& rain = column<arrow::FloatArray>(batch, "precipitation_total_mm");
    const auto& solar = column<arrow::FloatArray>(batch, "solar_radiation_kj_m2");
    // Neither extreme temperature has a source column in this file, so both are null on every row.
    EXPECT_EQ(maximum.null_count(), batch.num_rows());
    EXPECT_EQ(minimum.null_count(), batch.num_rows());

    for (std::int64_t r = 0; r < batch.num_rows(); ++r, ++g) {
      SCOPED_TRACE("file row " + std::to_string(g));
      // Identifiers: cell_id trimmed, then grid_id, else generated from the row number
      // within this batch (an empty grid_id is a value, so it does not fall through).
      const std::string expected_id = g % 10 == 0   ? "C" + std::to_string(g)
                                      : g % 10 == 1 ? "G" + std::to_string(g)
                                                    : "ERA5_" + std::to_string(r);
      ASSERT_EQ(ids.GetString(r), expected_id);
      ASSERT_EQ(stamps.Value(r), kNewYear2024);
      // Row 5 carries a NaN latitude, which must come through as NaN and give cell 0.
      if (g == 5) {
        ASSERT_TRUE(std::isnan(lat.Value(r)));
      } else {
        // Exact equality, so each coordinate must reach the batch with no arithmetic applied to
        // it.
        ASSERT_EQ(lat.Value(r), -33 + g * 0.01);
      }
      ASSERT_EQ(lng.Value(r), -74 + g * 0.015);
      ASSERT_EQ(cells.Value(r), expected_cells_[g]);  // 0 for the NaN latitude
      // t2m_c, then temp_mean, then 24.
      const float expected_mean = g % 3 != 0 ? 20.0f + g % 10 : (g % 6 == 0 ? 21.5f : 24.0f);
      ASSERT_FALSE(mean.IsNull(r));
      ASSERT_EQ(mean.Value(r), expected_mean);
      // Every fifth row has no humidity, and it must stay null rather than take a default.
      if (g % 5 == 0) {
        ASSERT_TRUE(rh.IsNull(r));
      } else {
        ASSERT_EQ(rh.Value(r), static_cast<float>(g % 100));
      }
      ASSERT_EQ(rain.Value(r), static_cast<float>(g % 7) + 0.25f);
      // g * 0.5 is computed in double and then narrowed to float, matching the float column.
      ASSERT_EQ(solar.Value(r), static_cast<float>(g * 0.5));
    }
  }
}

// Each damaged input fails at a different stage (header, reader construction, batch reading), and
// each stage has its own message prefix under the same error kind.
TEST_F(Era5ParquetTest, ParquetFaultsHaveTheirOwnMessages) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"six bytes", {'P', 'A', 'R', '1', 0, 0}, "Falha ao ler cabeçalho Parquet ERA5: "},
      {"stored schema damaged", parquet(50, "--damage-schema"), "Falha ao construir leitor Parquet ERA5: "},
      {"pages damaged", parquet(50, "--zstd --damage-pages"), "Erro na leitura de batch Parquet ERA5: "},
  };
  for (const auto& c : cases) {
    auto batches = era5()->normalise_download(c.bytes);
    ASSERT_FALSE(batches.ok()) << c.name;
    EXPECT_EQ(batches.error().kind(), ErrorKind::kTabularDecoding) << c.name;
    // rfind at position 0 is a prefix test: the detail must start with the stage's message.
    EXPECT_EQ(batches.error().detail().rfind(c.message, 0), 0u) << c.name << ": " << batches.error().display();
    EXPECT_GT(batches.error().detail().size(), c.message.size()) << c.name << ": the library's detail is kept";
  }
}

// Thirty rows fit in one batch. A Parquet file with no rows gives no batches at all, unlike the
// non-Parquet inputs below, which give a single empty batch.
TEST_F(Era5ParquetTest, ZstdPagesAndFilesWithoutRows) {
  auto compressed = era5()->normalise_download(parquet(30, "--zstd"));
  ASSERT_TRUE(compressed.ok()) << compressed.error().display();
  ASSERT_EQ(compressed->size(), 1u);
  EXPECT_EQ(compressed->front()->num_rows(), 30);

  auto empty = era5()->normalise_download(parquet(0));
  ASSERT_TRUE(empty.ok()) << empty.error().display();
  EXPECT_TRUE(empty->empty());
}

// The longitude column is text: surrounding spaces are trimmed before parsing, and text that does
// not parse ("x") becomes 0.0.
TEST(Era5Table, ShortCoordinateNamesFillTheCoordinatesButNotTheCell) {
  auto batch = era5()->normalise_table(*raw_table({
      {"lat", arrow::float64(), "[-15.79, 12.5]"},
      {"lon", arrow::utf8(), R"([" -47.88 ", "x"])"},
  }));
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  const auto& lat = column<arrow::DoubleArray>(**batch, "latitude");
  const auto& lng = column<arrow::DoubleArray>(**batch, "longitude");
  const auto& cells = column<arrow::UInt64Array>(**batch, "h3_index_res7");
  EXPECT_EQ(lat.Value(0), -15.79);
  EXPECT_EQ(lat.Value(1), 12.5);
  EXPECT_EQ(lng.Value(0), -47.88);
  EXPECT_EQ(lng.Value(1), 0.0);  // unreadable text counts as absent
  // Both rows get the (0°, 0°) cell, so the cell is not computed from the coordinates read through
  // the short names.
  EXPECT_EQ(cells.Value(0), kCellOfOrigin);
  EXPECT_EQ(cells.Value(1), kCellOfOrigin);
  // With no temperature column at all, the mean falls back to 24.
  EXPECT_EQ(column<arrow::FloatArray>(**batch, "temperature_mean_c").Value(0), 24.0f);
}

TEST(Era5Table, NonFiniteCoordinatesGiveCellZeroAndKeepTheirValue) {
  // NaN and infinities, which JSON cannot write.
  arrow::DoubleBuilder lat;
  // The three rows cover NaN latitude, infinite longitude and a latitude past 90°.
  ASSERT_TRUE(lat.AppendValues({std::nan(""), 1.0, 95.0}).ok());
  arrow::DoubleBuilder lng;
  ASSERT_TRUE(lng.AppendValues({0.0, INFINITY, 10.0}).ok());
  // ValueOrDie aborts if a builder fails to finish. The batch is declared with 3 rows, matching
  // both arrays.
  auto raw = arrow::RecordBatch::Make(
      arrow::schema({arrow::field("latitude", arrow::float64()), arrow::field("longitude", arrow::float64())}), 3,
      {lat.Finish().ValueOrDie(), lng.Finish().ValueOrDie()});
  auto batch = era5()->normalise_table(*raw);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  const auto& cells = column<arrow::UInt64Array>(**batch, "h3_index_res7");
  EXPECT_TRUE(std::isnan(column<arrow::DoubleArray>(**batch, "latitude").Value(0)));
  EXPECT_EQ(cells.Value(0), 0u);
  EXPECT_TRUE(std::isinf(column<arrow::DoubleArray>(**batch, "longitude").Value(1)));
  EXPECT_EQ(cells.Value(1), 0u);
  // Latitudes beyond ±90° are not refused: they designate a point like any other.
  EXPECT_NE(cells.Value(2), 0u);
}

TEST(Era5Table, IllFormedUtf8InIdentifiersBecomesReplacementCharacters) {
  // Parquet string columns arrive unchecked; a builder does not check either.
  arrow::StringBuilder ids;
  // The literal is split so that "1" is not read as part of the greedy \xff hex escape. The
  // leading and trailing spaces are trimmed from the output.
  ASSERT_TRUE(ids.Append(std::string_view(" C\xff" "1\xe2\x82 ")).ok());
  ASSERT_TRUE(ids.Append(std::string_view("\xc3\xa9\xed\xa0\x80")).ok());
  auto raw = arrow::RecordBatch::Make(arrow::schema({arrow::field("cell_id", arrow::utf8())}), 2,
                                      {ids.Finish().ValueOrDie()});
  auto batch = era5()->normalise_table(*raw);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  // ValidateFull also checks that every string is valid UTF-8, so the output must have replaced
  // every bad byte.
  ASSERT_TRUE((*batch)->ValidateFull().ok());
  const auto& out = column<arrow::StringArray>(**batch, "station_or_grid_id");
  // Each byte of a broken sequence becomes its own U+FFFD: the stray byte gives one, and the
  // cut-off two-byte tail gives two.
  EXPECT_EQ(out.GetString(0), "C\uFFFD" "1\uFFFD\uFFFD");
  EXPECT_EQ(out.GetString(1), "\u00e9\uFFFD\uFFFD\uFFFD");  // a surrogate is three bad bytes
}

TEST(Era5Dbf, DbfTablesAreNormalisedAndAnythingElseReadsAsNoRows) {
  const std::vector<testing::FieldSpec> fields = {
      {"grid_id", 'C', 6}, {"latitude", 'N', 9, 4}, {"longitude", 'N', 9, 4}, {"temp_mean", 'N', 5, 1},
      {"t2m_max", 'F', 6, 2}, {"tp_mm", 'N', 6, 2}};
  // The first record fills every mapped field, with padding around the values. The second is all
  // blanks, which exercises each fallback.
  testing::DbfImage image{fields, {testing::record(fields, {"  G7  ", "-15.7900", "-47.8800", " 21.5", "30.25", "  1.50"}),
                                   testing::record(fields, {"", "", "", "", "", ""})}};
  auto batches = era5()->normalise_download(image.bytes());
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  const arrow::RecordBatch& batch = *batches->front();
  ASSERT_EQ(batch.num_rows(), 2);
  EXPECT_EQ(column<arrow::StringArray>(batch, "station_or_grid_id").GetString(0), "G7");
  // A blank grid_id falls through to the generated id, here for row index 1.
  EXPECT_EQ(column<arrow::StringArray>(batch, "station_or_grid_id").GetString(1), "ERA5_1");
  EXPECT_EQ(column<arrow::DoubleArray>(batch, "latitude").Value(0), -15.79);
  EXPECT_EQ(column<arrow::DoubleArray>(batch, "latitude").Value(1), 0.0);
  EXPECT_EQ(column<arrow::FloatArray>(batch, "temperature_mean_c").Value(0), 21.5f);
  EXPECT_EQ(column<arrow::FloatArray>(batch, "temperature_mean_c").Value(1), 24.0f);
  EXPECT_EQ(column<arrow::FloatArray>(batch, "temperature_max_c").Value(0), 30.25f);
  // A blank maximum stays null, while a blank mean takes the default 24.
  EXPECT_TRUE(column<arrow::FloatArray>(batch, "temperature_max_c").IsNull(1));
  EXPECT_EQ(column<arrow::FloatArray>(batch, "precipitation_total_mm").Value(0), 1.5f);
  EXPECT_EQ(column<arrow::UInt64Array>(batch, "h3_index_res7").Value(1), kCellOfOrigin);

  // An empty input, text that is not a DBF, a three-byte prefix and a DBF with no records all read
  // as a single empty batch with the adapter's schema.
  const std::vector<std::uint8_t> not_dbf = {'<', 'h', 't', 'm', 'l', '>'};
  const std::vector<std::uint8_t> par = {'P', 'A', 'R'};  // too short to be taken for Parquet
  testing::DbfImage no_rows{fields, {}};
  for (const auto& bytes : {std::vector<std::uint8_t>{}, not_dbf, par, no_rows.bytes()}) {
    auto empty = era5()->normalise_download(bytes);
    ASSERT_TRUE(empty.ok()) << empty.error().display();
    ASSERT_EQ(empty->size(), 1u);
    EXPECT_EQ(empty->front()->num_rows(), 0);
    EXPECT_TRUE(empty->front()->schema()->Equals(*era5()->schema()));
  }
}

}  // namespace
}  // namespace vantora
