/*
 * Checks write_parquet_with_provenance by writing a small batch into a per-process temporary
 * folder and reading the file back with Arrow's Parquet reader. read_back gathers the table, the
 * file's key-value metadata and the first column chunk's codec into Written, which the tests
 * compare with the input batch and the optional provenance string. A second test points the writer
 * at unusable paths and checks the error kind and the detail's prefix.
 */
#include "core/infrastructure/storage/provenance_parquet.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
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

// The uint16 column holds 0 and 65535 to cover its whole range; the schema metadata "source" is
// there to show that the writer drops it.
std::shared_ptr<arrow::RecordBatch> small_batch() {
  arrow::UInt16Builder days;
  arrow::StringBuilder codes;
  EXPECT_TRUE(days.AppendValues({3, 65535, 0}).ok());
  EXPECT_TRUE(codes.AppendValues({"1200401", "3550308", "1400100"}).ok());
  auto schema = arrow::schema({arrow::field("length_of_stay_days", arrow::uint16(), false),
                               arrow::field("municipality_residence", arrow::utf8(), false)})
                    ->WithMetadata(arrow::key_value_metadata({"source"}, {"not written"}));
  return arrow::RecordBatch::Make(schema, 3, {days.Finish().ValueOrDie(), codes.Finish().ValueOrDie()});
}

struct Written {
  std::shared_ptr<arrow::Table> table;
  std::shared_ptr<const arrow::KeyValueMetadata> metadata;
  parquet::Compression::type compression;
};

Written read_back(const fs::path& path) {
  auto file = arrow::io::ReadableFile::Open(path.string()).ValueOrDie();
  auto reader = parquet::arrow::OpenFile(file, arrow::default_memory_pool()).ValueOrDie();
  std::shared_ptr<arrow::Table> table = reader->ReadTable().ValueOrDie();
  const auto metadata = reader->parquet_reader()->metadata();
  // Compression is read only from row group 0, column 0, and taken to stand for the whole file.
  return {table, metadata->key_value_metadata(), metadata->RowGroup(0)->ColumnChunk(0)->compression()};
}

class ProvenanceParquetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() / ("provenance_parquet_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ProvenanceParquetTest, WritesTheBatchWithOrWithoutTheProvenanceKey) {
  struct Case {
    std::optional<std::string> provenance;
  };
  // Three cases: a multi-line JSON text with non-ASCII characters, no provenance, and an empty
  // string; the empty string must still be written as a key, unlike nullopt.
  const Case cases[] = {{std::string("{\n  \"engine\": \"ção\"\n}")}, {std::nullopt}, {std::string()}};
  for (const Case& c : cases) {
    // Every case writes to the same path, so the writer must replace the file left by the previous
    // case.
    const fs::path path = folder_ / "batch.parquet";
    const auto batch = small_batch();
    ASSERT_TRUE(write_parquet_with_provenance(*batch, c.provenance, path).ok());
    const Written written = read_back(path);
    EXPECT_EQ(written.compression, parquet::Compression::ZSTD);
    // Types come back through the stored Arrow schema: uint16 stays uint16.
    EXPECT_TRUE(written.table->schema()->Equals(*batch->schema(), /*check_metadata=*/false));
    EXPECT_TRUE(written.table->Equals(*arrow::Table::FromRecordBatches({batch}).ValueOrDie()));
    ASSERT_NE(written.metadata, nullptr);
    EXPECT_LT(written.metadata->FindKey("source"), 0);  // the batch's own metadata is not written
    const int key = written.metadata->FindKey(std::string(kProvenanceMetadataKey));
    if (c.provenance) {
      ASSERT_GE(key, 0);
      EXPECT_EQ(written.metadata->value(key), *c.provenance);
    } else {
      EXPECT_LT(key, 0);
    }
  }
}

TEST_F(ProvenanceParquetTest, FailuresCarryThePrefixAndTheSystemsDescription) {
  const auto batch = small_batch();
  // A file inside a folder that does not exist, and a path that is itself a directory; both must
  // fail.
  const fs::path paths[] = {folder_ / "missing" / "batch.parquet", folder_};
  for (const fs::path& path : paths) {
    Status written = write_parquet_with_provenance(*batch, std::nullopt, path);
    ASSERT_FALSE(written.ok()) << path;
    EXPECT_EQ(written.error().kind(), ErrorKind::kPortIo);
    // rfind from position 0 checks that the detail starts with the prefix; the system's own
    // description follows it.
    EXPECT_EQ(written.error().detail().rfind(kParquetWriteErrorPrefix, 0), 0u) << written.error().detail();
  }
  // The failed write must not have created the missing parent folder.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

}  // namespace
}  // namespace vantora
