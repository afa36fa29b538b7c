/*
 * Tests StreamingParquetFile, which takes record batches one at a time into a hidden ".partial"
 * file beside the target; the target name appears only on commit, with the given key-value pairs
 * in its footer. read_parquet_footer reads the row count and key-values back. The tests check that
 * each non-empty run becomes a row group, that per-run dictionaries survive, that a commit
 * replaces an existing file, and that abandoning or discarding leaves it untouched. They also
 * check that batches with other columns and files that are not Parquet are refused.
 */
#include "core/infrastructure/storage/streaming_parquet_file.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <gtest/gtest.h>
#include <parquet/arrow/reader.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>

namespace vantora {
namespace {

namespace fs = std::filesystem;

// A run of `rows` admissions numbered from `first`, its label column dictionary-encoded
// with a dictionary of its own, as each streamed run carries.
std::shared_ptr<arrow::RecordBatch> run_of(std::int32_t first, std::int32_t rows, const std::string& label) {
  // Every row carries the same label, so each run's dictionary has one entry; the schema metadata
  // "source" must not reach the file.
  arrow::Int32Builder ids;
  arrow::StringDictionaryBuilder labels;
  for (std::int32_t i = 0; i < rows; ++i) {
    EXPECT_TRUE(ids.Append(first + i).ok());
    EXPECT_TRUE(labels.Append(label).ok());
  }
  auto schema = arrow::schema({arrow::field("record", arrow::int32(), false),
                               arrow::field("sex_label", arrow::dictionary(arrow::int32(), arrow::utf8()))})
                    ->WithMetadata(arrow::key_value_metadata({"source"}, {"not written"}));
  return arrow::RecordBatch::Make(schema, rows, {ids.Finish().ValueOrDie(), labels.Finish().ValueOrDie()});
}

class StreamingParquetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() / ("streaming_parquet_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The names in the folder, hidden ones too.
  std::vector<std::string> names() const {
    // Sorted so comparisons do not depend on the order of directory iteration.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path folder_;
};

TEST_F(StreamingParquetFileTest, EachRunIsARowGroupAndTheFileAppearsOnlyOnCommit) {
  const fs::path target = folder_ / "RDAC2203.parquet";
  // The file takes the schema of a one-row run; every later run must have the same columns.
  auto file = StreamingParquetFile::open(target, run_of(0, 1, "M")->schema()).value();
  ASSERT_TRUE(file->write(*run_of(0, 3, "Masculino")).ok());
  // 3 + 0 + 2 + 4 gives 9 rows in 3 row groups, since the zero-row run adds none.
  ASSERT_TRUE(file->write(*run_of(3, 0, "ignorado")).ok());  // an empty run adds no row group
  ASSERT_TRUE(file->write(*run_of(3, 2, "Feminino")).ok());
  ASSERT_TRUE(file->write(*run_of(5, 4, "Masculino")).ok());
  // Before commit only the hidden file exists, named from the target with a leading dot and a
  // ".partial" suffix.
  EXPECT_EQ(names(), std::vector<std::string>{".RDAC2203.parquet.partial"});
  ASSERT_TRUE(file->commit({{"vantora.provenance", "{\"uri\": \"ftp://x/RDAC2203.dbc\"}"},
                            {"vantora.payload_sha256", "ab12"}})
                  .ok());
  EXPECT_EQ(names(), std::vector<std::string>{"RDAC2203.parquet"});
  // rows() is the total over all runs written.
  EXPECT_EQ(file->rows(), 9);

  auto input = arrow::io::ReadableFile::Open(target.string()).ValueOrDie();
  auto reader = parquet::arrow::OpenFile(input, arrow::default_memory_pool()).ValueOrDie();
  const auto metadata = reader->parquet_reader()->metadata();
  EXPECT_EQ(metadata->num_row_groups(), 3);
  EXPECT_EQ(metadata->RowGroup(0)->ColumnChunk(0)->compression(), parquet::Compression::ZSTD);
  std::shared_ptr<arrow::Table> table = reader->ReadTable().ValueOrDie();
  EXPECT_EQ(table->num_rows(), 9);
  EXPECT_TRUE(table->schema()->field(1)->type()->Equals(arrow::dictionary(arrow::int32(), arrow::utf8())));
  std::vector<std::string> labels;
  // Labels are looked up through each chunk's own dictionary, since the index values alone would
  // all be 0 here.
  for (const auto& chunk : table->column(1)->chunks()) {
    const auto& codes = static_cast<const arrow::DictionaryArray&>(*chunk);
    const auto& words = static_cast<const arrow::StringArray&>(*codes.dictionary());
    for (std::int64_t i = 0; i < codes.length(); ++i) labels.push_back(words.GetString(codes.GetValueIndex(i)));
  }
  const std::vector<std::string> expected{"Masculino", "Masculino", "Masculino", "Feminino", "Feminino",
                                          "Masculino", "Masculino", "Masculino", "Masculino"};
  EXPECT_EQ(labels, expected);

  // The footer holds the committed key-values but not the batch's schema metadata.
  const ParquetFooter footer = read_parquet_footer(target).value();
  EXPECT_EQ(footer.rows, 9);
  EXPECT_EQ(footer.key_values.at("vantora.provenance"), "{\"uri\": \"ftp://x/RDAC2203.dbc\"}");
  EXPECT_EQ(footer.key_values.at("vantora.payload_sha256"), "ab12");
  EXPECT_EQ(footer.key_values.count("source"), 0u);
}

TEST_F(StreamingParquetFileTest, ACommitReplacesTheFileThereAndAnAbandonedWriteLeavesItAsItWas) {
  const fs::path target = folder_ / "DORR2022.parquet";
  {
    // Each block destroys its file object before the next step begins.
    auto first = StreamingParquetFile::open(target, run_of(0, 1, "M")->schema()).value();
    ASSERT_TRUE(first->write(*run_of(0, 5, "M")).ok());
    ASSERT_TRUE(first->commit({{"vantora.payload_sha256", "first"}}).ok());
  }
  {
    auto abandoned = StreamingParquetFile::open(target, run_of(0, 1, "M")->schema()).value();
    ASSERT_TRUE(abandoned->write(*run_of(0, 7, "M")).ok());
  }  // destroyed without commit, as a failed or interrupted file is
  // The abandoned write leaves no partial file, and the first commit's file and footer are
  // unchanged.
  EXPECT_EQ(names(), std::vector<std::string>{"DORR2022.parquet"});
  EXPECT_EQ(read_parquet_footer(target).value().key_values.at("vantora.payload_sha256"), "first");
  {
    auto discarded = StreamingParquetFile::open(target, run_of(0, 1, "M")->schema()).value();
    // An explicit discard with nothing written; the final names check shows it leaves no partial
    // file.
    discarded->discard();
  }
  auto second = StreamingParquetFile::open(target, run_of(0, 1, "M")->schema()).value();
  ASSERT_TRUE(second->write(*run_of(0, 2, "F")).ok());
  // Committing over an existing target replaces it, so the footer now shows 2 rows and the second
  // hash value.
  ASSERT_TRUE(second->commit({{"vantora.payload_sha256", "second"}}).ok());
  const ParquetFooter footer = read_parquet_footer(target).value();
  EXPECT_EQ(footer.rows, 2);
  EXPECT_EQ(footer.key_values.at("vantora.payload_sha256"), "second");
  EXPECT_EQ(names(), std::vector<std::string>{"DORR2022.parquet"});
}

TEST_F(StreamingParquetFileTest, RefusesARunOfOtherColumnsAndAFileThatIsNotParquet) {
  auto file = StreamingParquetFile::open(folder_ / "x.parquet", run_of(0, 1, "M")->schema()).value();
  // A single int64 column under the name "record", unlike the file's int32 and dictionary columns.
  auto other = arrow::RecordBatch::Make(arrow::schema({arrow::field("record", arrow::int64())}), 0,
                                        {arrow::MakeArrayOfNull(arrow::int64(), 0).ValueOrDie()});
  auto one = arrow::RecordBatch::Make(arrow::schema({arrow::field("record", arrow::int64())}), 1,
                                      {arrow::MakeArrayOfNull(arrow::int64(), 1).ValueOrDie()});
  EXPECT_TRUE(file->write(*other).ok());  // no rows: nothing to refuse
  // One row in the differing columns is refused with a message naming the mismatch.
  Status refused = file->write(*one);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().detail(), "Erro ao gravar arquivo Parquet: as colunas do lote diferem das do arquivo");

  const fs::path text = folder_ / "not.parquet";
  std::ofstream(text) << "not a parquet file";
  // A text file is refused as a port I/O error rather than parsed.
  Result<ParquetFooter> footer = read_parquet_footer(text);
  ASSERT_FALSE(footer.ok());
  EXPECT_EQ(footer.error().kind(), ErrorKind::kPortIo);
  EXPECT_FALSE(read_parquet_footer(folder_ / "missing.parquet").ok());
  // open fails when the target's folder does not exist.
  EXPECT_FALSE(StreamingParquetFile::open(folder_ / "no" / "such" / "dir.parquet", run_of(0, 1, "M")->schema()).ok());
}

}  // namespace
}  // namespace vantora
