// The streaming reader against the whole one, fed by the streaming explode, and
// the record conditions as a table of cases.
#include "core/decoders/dbf/stream_reader.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_stream.h"
#include "tests/cpp/dbf/dbf_fixtures.h"

namespace vantora {
namespace {

using testing::DbfImage;
using testing::FieldSpec;
using testing::record;
using Bytes = std::vector<std::uint8_t>;

// Holds the batches in the order the reader emitted them, plus their concatenation, so a streamed
// run can be compared in one `Equals` call with what the whole reader returns.
struct Streamed {
  arrow::RecordBatchVector batches;
  std::shared_ptr<arrow::RecordBatch> joined;
};

// Explodes `dbc` in pieces of `piece` bytes straight into the streaming reader.
Result<Streamed> stream_dbc(const Bytes& dbc, std::size_t piece, DbfStreamOptions options) {
  Streamed out;
  // The sink only records each batch and reports success, so any failure returned from this helper
  // comes from the reader or the explode, never from collecting.
  DbfStreamReader reader(std::move(options), [&](std::shared_ptr<arrow::RecordBatch> batch) {
    out.batches.push_back(std::move(batch));
    return ok_status();
  });
  // Exploded bytes go straight into `reader.push`; an error from the reader surfaces through
  // `explode.feed` and ends the loop below.
  DbcStream explode([&](std::span<const std::uint8_t> bytes) { return reader.push(bytes); });
  // The last piece is whatever remains: a 2500-byte file in pieces of 997 is fed as 997, 997 and
  // 506 bytes.
  for (std::size_t at = 0; at < dbc.size(); at += piece) {
    VANTORA_RETURN_IF_ERROR(explode.feed(std::span(dbc).subspan(at, std::min(piece, dbc.size() - at))));
  }
  // The explode is finished before the reader, so any bytes it still holds reach the reader before
  // the reader closes its last batch.
  VANTORA_RETURN_IF_ERROR(explode.finish());
  VANTORA_RETURN_IF_ERROR(reader.finish());
  out.joined = arrow::ConcatenateRecordBatches(out.batches).ValueOrDie();
  return out;
}

// Reads a DBF image in pieces of `piece` bytes.
Result<Streamed> stream_dbf(const Bytes& dbf, std::size_t piece, DbfStreamOptions options) {
  Streamed out;
  DbfStreamReader reader(std::move(options), [&](std::shared_ptr<arrow::RecordBatch> batch) {
    out.batches.push_back(std::move(batch));
    return ok_status();
  });
  // The same slicing as `stream_dbc`, but the DBF image goes to the reader with no explode in
  // between.
  for (std::size_t at = 0; at < dbf.size(); at += piece) {
    VANTORA_RETURN_IF_ERROR(reader.push(std::span(dbf).subspan(at, std::min(piece, dbf.size() - at))));
  }
  VANTORA_RETURN_IF_ERROR(reader.finish());
  out.joined = arrow::ConcatenateRecordBatches(out.batches).ValueOrDie();
  return out;
}

// Lists the `.dbc` files of the test data folder whatever the case of their extension, sorted so
// the files are visited in a stable order.
std::vector<std::filesystem::path> real_dbc_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VANTORA_TEST_DATA_DIR)) {
    std::string ext = entry.path().extension().string();
    // The cast to unsigned char keeps `std::tolower` defined for bytes above 127.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dbc") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DbfStreamReader, EveryRealFileStreamsAsTheWholeReaderReads) {
  const auto files = real_dbc_files();
  // Guards against an empty or misplaced data folder, which would otherwise let the loop pass
  // without testing anything.
  ASSERT_GT(files.size(), 10u);
  for (const auto& path : files) {
    const Bytes dbc = testing::read_file(path);
    auto image = DbcDecompressor().decompress(dbc);
    ASSERT_TRUE(image.ok()) << path;
    auto whole = read_dbf(image.value());
    ASSERT_TRUE(whole.ok()) << path;
    const auto schema = whole.value()->schema();
    // The first and the last field only: projection as read_dbf_fields does it.
    const std::vector<std::string> wanted = {schema->field(0)->name(), schema->field(schema->num_fields() - 1)->name()};
    auto whole_projected = read_dbf_fields(image.value(), wanted);
    ASSERT_TRUE(whole_projected.ok()) << path;

    // One record per batch only where the records are few: joining a batch per record of
    // the large files would take minutes and find nothing the other sizes miss.
    std::vector<std::size_t> batch_sizes = {std::size_t{50'000}, kDefaultBatchBytes};
    // The one-record batch size is added only for images under 256 KiB (256 << 10 = 262144 bytes).
    if (image.value().size() < (std::size_t{256} << 10)) batch_sizes.push_back(1);
    for (std::size_t batch_bytes : batch_sizes) {
      // 997-byte pieces cut the input at offsets that keep shifting against header and record
      // boundaries, while 65536-byte pieces give few, large pushes.
      for (std::size_t piece : {std::size_t{997}, std::size_t{1} << 16}) {
        auto all = stream_dbc(dbc, piece, {.batch_bytes = batch_bytes});
        ASSERT_TRUE(all.ok()) << path << ": " << all.error().display();
        EXPECT_TRUE(all.value().joined->Equals(*whole.value())) << path << " batch " << batch_bytes;
        auto some = stream_dbc(dbc, piece, {.batch_bytes = batch_bytes, .wanted = wanted});
        ASSERT_TRUE(some.ok()) << path;
        EXPECT_TRUE(some.value().joined->Equals(*whole_projected.value())) << path << " batch " << batch_bytes;
      }
    }
  }
}

// Batches hold about batch_bytes of records each: a bounded run, never the whole table.
TEST(DbfStreamReader, BatchesHoldAboutTheirShareOfRecords) {
  const Bytes dbf = testing::exploded_real_file("STPE1608");
  ASSERT_FALSE(dbf.empty());
  // The record width is the little-endian 16-bit value at bytes 10 and 11 of the DBF header; bytes
  // 0x2C and 0x01 there would give 300.
  const std::size_t width = dbf[10] | (std::size_t{dbf[11]} << 8);
  // Room for 100 records and half of another: a batch can take 100 records but not 101, so every
  // batch but the last should hold at most 100 rows.
  const std::size_t batch_bytes = 100 * width + width / 2;
  auto streamed = stream_dbf(dbf, 4096, {.batch_bytes = batch_bytes});
  ASSERT_TRUE(streamed.ok());
  const auto& batches = streamed.value().batches;
  // More than three batches shows that the table was split rather than returned whole.
  ASSERT_GT(batches.size(), 3u);
  for (std::size_t i = 0; i + 1 < batches.size(); ++i) EXPECT_LE(batches[i]->num_rows(), 100) << i;
}

// A table without records still yields its schema, in one empty batch.
TEST(DbfStreamReader, EmptyTableYieldsOneEmptyBatch) {
  DbfImage table{.fields = {{"A", 'C', 3}}};
  // Pieces of 5 bytes split even this small header across several pushes; default options apply.
  auto streamed = stream_dbf(table.bytes(), 5, {});
  ASSERT_TRUE(streamed.ok());
  ASSERT_EQ(streamed.value().batches.size(), 1u);
  EXPECT_EQ(streamed.value().batches[0]->num_rows(), 0);
  EXPECT_EQ(streamed.value().batches[0]->schema()->field(0)->name(), "A");
}

// An image that ends inside its header fails as the whole reader fails.
TEST(DbfStreamReader, ImageEndingInItsHeaderFailsAsTheWholeReader) {
  DbfImage table{.fields = {{"A", 'C', 3}, {"B", 'N', 4}}};
  const Bytes full = table.bytes();
  // Every size here, from an empty image to 90 bytes, is expected to stop before the header ends,
  // so both readers must fail.
  for (std::size_t size : {std::size_t{0}, std::size_t{31}, std::size_t{40}, std::size_t{90}}) {
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(size));
    auto whole = read_dbf(cut);
    ASSERT_FALSE(whole.ok()) << size;
    auto streamed = stream_dbf(cut, 7, {});
    ASSERT_FALSE(streamed.ok()) << size;
    // The streaming reader must report the same message text as `read_dbf`, not just some failure.
    EXPECT_EQ(streamed.error().display(), whole.error().display()) << size;
  }
}

// --- record conditions ------------------------------------------------------------------------

const std::vector<FieldSpec> kFields = {
    {"ID", 'C', 2}, {"CID", 'C', 4}, {"IDADE", 'N', 3}, {"VALOR", 'N', 8, 2}, {"DT", 'D', 8}, {"SEXO", 'C', 1}};

// Six records, one of them flagged deleted; record 04 leaves IDADE, VALOR and DT blank, which the
// cases below use as empty values.
DbfImage conditions_table() {
  DbfImage table{.fields = kFields};
  auto add = [&](std::vector<std::string> values, char flag = ' ') {
    table.records.push_back(record(kFields, values, flag));
  };
  add({"01", "J180", " 34", "  120.50", "20230115", "M"});
  add({"02", "J189", "  5", "    3.00", "20230201", "F"});
  add({"03", "A09 ", " 71", " 1000.00", "20221231", "F"});
  add({"04", "J18 ", "   ", "        ", "        ", "M"});
  add({"05", "J180", " 34", "  120.50", "20230115", "M"}, '*');  // deleted: never a row
  add({"06", "I10", "101", "   99.99", "20230301", "F"});
  return table;
}

struct FilterCase {
  const char* name;
  RecordConditions where;
  // Rows are expected in file order, so the check also catches reordering across batches.
  std::vector<std::string> ids;  // the rows kept, in order
};

// Reads the ID column back as strings; it relies on ID decoding to an Arrow string column, as the
// character field does in these tests.
std::vector<std::string> kept_ids(const arrow::RecordBatch& batch) {
  std::vector<std::string> ids;
  auto column = std::static_pointer_cast<arrow::StringArray>(batch.GetColumnByName("ID"));
  for (std::int64_t i = 0; i < column->length(); ++i) ids.push_back(column->GetString(i));
  return ids;
}

TEST(DbfStreamReader, ConditionsKeepOnlyTheRecordsThatMeetThemAll) {
  using M = ValueMatch;
  // Day counts from the Unix epoch, the form in which Arrow's date32 stores a date, used as
  // inclusive bounds of the date range.
  const std::int32_t jan_1_2023 = 19358, jan_31_2023 = 19388;
  // Values listed for one field are alternatives and separate fields must all match: prefix J189
  // keeps 02 and equals A09 keeps 03. Range bounds are inclusive: 5..34 keeps 01 (34) and 02 (5)
  // and drops 03 (71) and 06 (101). A blank value fails every range, so 04 is dropped even by
  // -1e9..1e9.
  const std::vector<FilterCase> cases = {
      {"no condition", {}, {"01", "02", "03", "04", "06"}},
      {"a value", {{"SEXO", {M::equals("F")}}}, {"02", "03", "06"}},
      {"a value trimmed of its padding", {{"CID", {M::equals("A09")}}}, {"03"}},
      {"a list of values", {{"CID", {M::equals("J180"), M::equals("I10")}}}, {"01", "06"}},
      {"a prefix", {{"CID", {M::prefix("J18")}}}, {"01", "02", "04"}},
      {"a prefix and a value", {{"CID", {M::prefix("J189"), M::equals("A09")}}}, {"02", "03"}},
      {"an integer range", {{"IDADE", {M::number_range(5, 34)}}}, {"01", "02"}},
      {"a decimal range", {{"VALOR", {M::number_range(3.0, 120.5)}}}, {"01", "02", "06"}},
      {"a date range", {{"DT", {M::date_range(jan_1_2023, jan_31_2023)}}}, {"01"}},
      {"several fields", {{"CID", {M::prefix("J18")}}, {"SEXO", {M::equals("M")}}}, {"01", "04"}},
      {"no record matches", {{"CID", {M::equals("Z99")}}}, {}},
      {"an empty value is outside any range", {{"IDADE", {M::number_range(-1e9, 1e9)}}}, {"01", "02", "03", "06"}},
  };
  const Bytes dbf = conditions_table().bytes();
  for (const FilterCase& c : cases) {
    // A batch size of 1 gives one record per batch, so filtering is checked where every batch
    // boundary falls between records, and 11-byte pieces split each record across pushes.
    for (std::size_t batch_bytes : {std::size_t{1}, kDefaultBatchBytes}) {
      auto streamed = stream_dbf(dbf, 11, {.batch_bytes = batch_bytes, .where = c.where});
      ASSERT_TRUE(streamed.ok()) << c.name << ": " << streamed.error().display();
      EXPECT_EQ(kept_ids(*streamed.value().joined), c.ids) << c.name << ", batch " << batch_bytes;
    }
  }
}

// Conditions may name fields that are not projected; the kept rows are the same.
TEST(DbfStreamReader, ConditionsOnFieldsOutsideTheProjection) {
  const Bytes dbf = conditions_table().bytes();
  // Only ID is projected while the condition reads SEXO, so the filter has to see fields the
  // output leaves out.
  auto streamed = stream_dbf(dbf, 64, {.wanted = std::vector<std::string>{"ID"},
                                       .where = {{"SEXO", {ValueMatch::equals("M")}}}});
  ASSERT_TRUE(streamed.ok());
  EXPECT_EQ(streamed.value().joined->num_columns(), 1);
  EXPECT_EQ(kept_ids(*streamed.value().joined), (std::vector<std::string>{"01", "04"}));
}

TEST(DbfStreamReader, ConditionOnAnUnknownFieldIsAValidationErrorListingTheFields) {
  const Bytes dbf = conditions_table().bytes();
  // CID10 is not among the table's fields, so the reader must refuse the condition instead of
  // matching nothing.
  auto streamed = stream_dbf(dbf, 64, {.where = {{"CID10", {ValueMatch::equals("J18")}}}});
  ASSERT_FALSE(streamed.ok());
  EXPECT_EQ(streamed.error().kind(), ErrorKind::kValidation);
  // The message lists the available fields in the order the file declares them.
  EXPECT_EQ(streamed.error().detail(),
            "Campo 'CID10' de where= não existe no arquivo; campos disponíveis: ID, CID, IDADE, VALOR, DT, SEXO");
}

}  // namespace
}  // namespace vantora
