/*
 * Tests a store that writes Arrow record batches as Parquet snapshot files under dataset, uf=,
 * year= and snapshot= directories, and keeps a per-dataset JSON catalogue of snapshot records
 * under _metadata. Reads look up the catalogue for the latest record not later than a given
 * instant and decode that file back into one batch. The fixture gives each test a fresh scratch
 * directory and places the root below it without creating it, so tests can check that refused
 * calls create nothing. The helpers build batches covering every column type and compare schemas
 * and data including metadata.
 */
#include "core/infrastructure/storage/hive_parquet_store.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <arrow/ipc/reader.h>
#include <gtest/gtest.h>

#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/storage/storage_test_access_internal.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using BatchPtr = std::shared_ptr<arrow::RecordBatch>;

// A failure is recorded with Arrow's status text before ValueOrDie, which ends the process on an
// error result.
template <typename T>
T unwrap(arrow::Result<T> result) {
  EXPECT_TRUE(result.ok()) << result.status().ToString();
  return std::move(result).ValueOrDie();
}

// Reads the whole file as raw bytes, so the digest can be compared with the stored one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A batch holding every canonical column type, nullable and not, with nulls, extremes
// and more rows than one read batch of the Parquet reader.
BatchPtr every_type_batch(int rows) {
  arrow::StringBuilder text, optional_text;
  arrow::Int64Builder int64;
  arrow::UInt8Builder u8;
  arrow::UInt16Builder u16;
  arrow::UInt32Builder u32;
  arrow::UInt64Builder u64;
  arrow::FloatBuilder f32;
  arrow::DoubleBuilder f64;
  arrow::Date32Builder date;
  arrow::TimestampBuilder stamp(arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), arrow::default_memory_pool());
  arrow::BooleanBuilder flag, optional_flag;
  for (int i = 0; i < rows; ++i) {
    // Rows 3, 10, 17, ... are null in every nullable column, while non-nullable columns never get
    // a null, as their schema fields require.
    const bool null_row = i % 7 == 3;
    // Every fifth row ends in non-ASCII text, so multi-byte UTF-8 must survive the round trip.
    EXPECT_TRUE(text.Append("AIH_" + std::to_string(i) + (i % 5 == 0 ? "ção" : "")).ok());
    // An empty string is written in other rows, so empty and null text must stay distinct.
    EXPECT_TRUE((null_row ? optional_text.AppendNull() : optional_text.Append(i % 2 ? "J18" : "")).ok());
    // When i is a multiple of three the value is INT64_MAX minus i, for example INT64_MAX at row
    // 0; otherwise it is -2^62 + i.
    EXPECT_TRUE((null_row ? int64.AppendNull() : int64.Append(i % 3 ? -(int64_t{1} << 62) + i : INT64_MAX - i)).ok());
    EXPECT_TRUE(u8.Append(static_cast<uint8_t>(i % 2 ? 255 : i % 20)).ok());
    EXPECT_TRUE(u16.Append(static_cast<uint16_t>(i % 2 ? 65535 : i)).ok());
    EXPECT_TRUE(u32.Append(i % 2 ? UINT32_MAX : static_cast<uint32_t>(i) * 1000).ok());
    // Both value patterns have the top bit set, so these unsigned values would read back wrong if
    // stored as signed 64-bit.
    EXPECT_TRUE((null_row ? u64.AppendNull() : u64.Append(i % 2 ? UINT64_MAX - i : 0x8f2a4b1c00000000ULL + i)).ok());
    // Every eleventh row holds negative infinity.
    EXPECT_TRUE(f32.Append(i % 11 == 0 ? -INFINITY : static_cast<float>(i) / 8.0f).ok());
    EXPECT_TRUE((null_row ? f64.AppendNull() : f64.Append(i * 1234.5678)).ok());
    // Every fourth row is day 0 of the date32 epoch.
    EXPECT_TRUE(date.Append(i % 4 == 0 ? 0 : 19'000 + i).ok());
    // Seconds since the epoch, 61 apart per row; the timestamp type carries a UTC zone.
    EXPECT_TRUE((null_row ? stamp.AppendNull() : stamp.Append(1'700'000'000 + i * 61)).ok());
    EXPECT_TRUE(flag.Append(i % 3 == 0).ok());
    EXPECT_TRUE((null_row ? optional_flag.AppendNull() : optional_flag.Append(i % 2 == 0)).ok());
  }
  // The field order must match the builder order in the loop below, because columns are paired
  // with fields by position.
  auto schema = arrow::schema({
      arrow::field("record_id", arrow::utf8(), false),
      arrow::field("secondary_diagnosis_icd10", arrow::utf8(), true),
      arrow::field("signed_64", arrow::int64(), true),
      arrow::field("csap_group", arrow::uint8(), false),
      arrow::field("length_of_stay_days", arrow::uint16(), false),
      arrow::field("population", arrow::uint32(), false),
      arrow::field("h3_res7", arrow::uint64(), true),
      arrow::field("ratio", arrow::float32(), false),
      arrow::field("total_paid_amount", arrow::float64(), true),
      arrow::field("admission_date", arrow::date32(), false),
      arrow::field("observed_at", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), true),
      arrow::field("death_outcome", arrow::boolean(), false),
      arrow::field("is_flagged", arrow::boolean(), true),
  });
  std::vector<std::shared_ptr<arrow::Array>> columns;
  // Builders are finished in the same order as the schema fields.
  for (arrow::ArrayBuilder* builder : std::initializer_list<arrow::ArrayBuilder*>{
           &text, &optional_text, &int64, &u8, &u16, &u32, &u64, &f32, &f64, &date, &stamp, &flag, &optional_flag}) {
    columns.push_back(unwrap(builder->Finish()));
  }
  return arrow::RecordBatch::Make(schema, rows, columns);
}

// One non-nullable int64 column "v" repeated rows times; the value is used to tell one snapshot
// from another.
BatchPtr one_column_batch(int64_t value, int rows = 1) {
  arrow::Int64Builder builder;
  for (int i = 0; i < rows; ++i) EXPECT_TRUE(builder.Append(value).ok());
  return arrow::RecordBatch::Make(arrow::schema({arrow::field("v", arrow::int64(), false)}), rows,
                                  {unwrap(builder.Finish())});
}

// Compares schemas with metadata and then the whole batch, so nullability, field metadata and
// every value must match.
void expect_same_batch(const arrow::RecordBatch& actual, const arrow::RecordBatch& expected) {
  EXPECT_TRUE(actual.schema()->Equals(*expected.schema(), /*check_metadata=*/true))
      << actual.schema()->ToString(true) << "\nexpected\n" << expected.schema()->ToString(true);
  EXPECT_TRUE(actual.Equals(expected, /*check_metadata=*/true)) << actual.ToString();
}

// SetUp only computes paths; nothing is created on disk until the store writes.
class HiveParquetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("vantora-store-" + Uuid::random_v4().value().to_string());
    root_ = scratch_ / "snapshots";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // An instant later than any created_at, so a read returns the newest matching snapshot.
  UtcTime far_future() const { return parse_rfc3339("2200-01-01T00:00:00Z").value(); }

  fs::path scratch_;
  fs::path root_;
};

// The 3000 rows span more than one read batch of the Parquet reader, and the read must still
// return a single batch equal to the one written.
TEST_F(HiveParquetStoreTest, EveryColumnTypeReadsBackUnchangedAsOneBatch) {
  HiveParquetStore store(root_);
  const BatchPtr batch = every_type_batch(3000);
  const auto record = store.write_snapshot("datasus.sih", "sp", 2024, *batch);
  ASSERT_TRUE(record.ok()) << record.error().display();

  const auto read = store.read_latest_snapshot("datasus.sih", "sp", 2024, far_future());
  ASSERT_TRUE(read.ok()) << read.error().display();
  ASSERT_TRUE(read->has_value());
  // Three dereferences unwrap the Result, the optional and the batch pointer.
  expect_same_batch(***read, *batch);

  // A zero-row snapshot is a snapshot too.
  const BatchPtr empty = every_type_batch(0);
  // Written as "SP" here but "sp" above; both reads find their snapshot, since each read uses the
  // same spelling as its write.
  ASSERT_TRUE(store.write_snapshot("datasus.sih", "SP", 2023, *empty).ok());
  const auto read_empty = store.read_latest_snapshot("datasus.sih", "SP", 2023, far_future());
  ASSERT_TRUE(read_empty.ok() && read_empty->has_value());
  expect_same_batch(***read_empty, *empty);
}

// Needs python3 with pyarrow on the PATH. The script also asserts that the file carries the Arrow
// schema in its key-value metadata and that every column chunk is uncompressed.
TEST_F(HiveParquetStoreTest, PyarrowReadsTheSameValues) {
  HiveParquetStore store(root_);
  const BatchPtr batch = every_type_batch(2500);
  const auto record = store.write_snapshot("datasus.sih", "AC", 2022, *batch);
  ASSERT_TRUE(record.ok()) << record.error().display();

  // pyarrow reads our file and hands its table back through Arrow IPC, which carries
  // types exactly; it also checks the file's key-value metadata and compression.
  const fs::path script = scratch_ / "reread.py";
  std::ofstream(script) << R"(import sys
import pyarrow as pa, pyarrow.parquet as pq
meta = pq.read_metadata(sys.argv[1])
assert b"ARROW:schema" in meta.metadata, meta.metadata
for g in range(meta.num_row_groups):
    for c in range(meta.num_columns):
        assert meta.row_group(g).column(c).compression == "UNCOMPRESSED"
table = pq.read_table(sys.argv[1])
with pa.OSFile(sys.argv[2], "wb") as sink, pa.ipc.new_file(sink, table.schema) as writer:
    writer.write_table(table)
)";
  const fs::path handed_back = scratch_ / "pyarrow.arrow";
  // Single quotes keep paths with spaces as one shell argument.
  const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
  // file_path in the record is relative to the root, so it is joined with root_ to give the script
  // an absolute file.
  const std::string command =
      "python3 " + quoted(script) + " " + quoted(root_ / record->file_path) + " " + quoted(handed_back);
  // A nonzero status means one of the script's assertions failed or python3 or pyarrow could not
  // run.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  auto file = unwrap(arrow::io::ReadableFile::Open(handed_back.string()));
  auto reader = unwrap(arrow::ipc::RecordBatchFileReader::Open(file));
  std::vector<BatchPtr> batches;
  for (int i = 0; i < reader->num_record_batches(); ++i) batches.push_back(unwrap(reader->ReadRecordBatch(i)));
  // The IPC file may hold several batches; they are gathered into one table and combined below.
  const auto table = unwrap(arrow::Table::FromRecordBatches(reader->schema(), batches));

  // Parquet has no second-resolution timestamps and pyarrow's reader keeps the
  // milliseconds they are stored in: the same instants, one unit finer. Every other
  // column comes back as written.
  const int stamp_column = batch->schema()->GetFieldIndex("observed_at");
  const auto seconds = std::static_pointer_cast<arrow::TimestampArray>(batch->column(stamp_column));
  const auto milli_type = arrow::timestamp(arrow::TimeUnit::MILLI, "UTC");
  arrow::TimestampBuilder millis(milli_type, arrow::default_memory_pool());
  // Builds the expected millisecond column: each second is multiplied by 1000, so 1,700,000,000
  // becomes 1,700,000,000,000, and nulls stay null.
  for (int64_t i = 0; i < seconds->length(); ++i) {
    ASSERT_TRUE((seconds->IsNull(i) ? millis.AppendNull() : millis.Append(seconds->Value(i) * 1000)).ok());
  }
  const auto field = batch->schema()->field(stamp_column)->WithType(milli_type);
  // Replaces only the timestamp column and its field type; every other column of the expected
  // batch is the original.
  const auto pyarrow_view = unwrap(batch->SetColumn(stamp_column, field, unwrap(millis.Finish())));
  expect_same_batch(*unwrap(table->CombineChunksToBatch()), *pyarrow_view);
}

TEST_F(HiveParquetStoreTest, LayoutRecordsAndCatalogue) {
  HiveParquetStore store(root_);
  const BatchPtr batch = every_type_batch(10);
  const auto first = store.write_snapshot("datasus.sih", "sp", 2024, *batch);
  ASSERT_TRUE(first.ok()) << first.error().display();

  const std::string id = first->snapshot_id.to_string();
  // The uf directory holds the jurisdiction upper-cased from "sp", and the snapshot directory
  // holds the new record's UUID.
  const std::string expected_path = "datasus.sih/uf=SP/year=2024/snapshot=" + id + "/data.parquet";
  EXPECT_EQ(first->file_path, expected_path);
  EXPECT_EQ(first->dataset_id, "datasus.sih");
  EXPECT_EQ(first->uf, "SP");
  EXPECT_EQ(first->year, 2024);
  EXPECT_EQ(first->num_rows, 10u);
  // The record's digest must be that of the Parquet file's bytes exactly as they sit on disk.
  EXPECT_EQ(first->sha256_parquet, sha256_hex(read_file(root_ / expected_path)).value());
  EXPECT_LE(first->created_at, utc_now());

  const fs::path catalog_file = root_ / "datasus.sih" / "_metadata" / "snapshots.json";
  // The catalogue file must hold exactly the serialized form of a catalogue with the one record.
  EXPECT_EQ(read_file(catalog_file), serialize_catalog(SnapshotCatalog{{*first}}));

  // A second write with the same key gets a new snapshot id, and its record is appended after the
  // first.
  const auto second = store.write_snapshot("datasus.sih", "SP", 2024, *batch);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second->snapshot_id, first->snapshot_id);
  EXPECT_EQ(store.load_catalog("datasus.sih").value(), (SnapshotCatalog{{*first, *second}}));
  // Only the catalogue and the lock file beside it: no temporary file is left behind.
  std::set<std::string> metadata_files;
  for (const auto& entry : fs::directory_iterator(catalog_file.parent_path())) {
    metadata_files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(metadata_files, (std::set<std::string>{"snapshots.json", "snapshots.json.lock"}));
}

// A dataset with no catalogue yields an empty optional on read and an empty catalogue on load, not
// an error.
TEST_F(HiveParquetStoreTest, NothingStoredYieldsNoSnapshotRatherThanAnError) {
  HiveParquetStore store(root_);
  const auto missing = store.read_latest_snapshot("datasus.sim", "RR", 2022, far_future());
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_TRUE(store.load_catalog("datasus.sim").value().snapshots.empty());

  ASSERT_TRUE(store.write_snapshot("datasus.sim", "RR", 2022, *one_column_batch(1)).ok());
  // A snapshot for RR 2022 must not answer for another year or another jurisdiction.
  for (const auto& [uf, year] : std::vector<std::pair<std::string, int>>{{"RR", 2021}, {"AM", 2022}}) {
    const auto other = store.read_latest_snapshot("datasus.sim", uf, year, far_future());
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(other->has_value()) << uf << year;
  }
  // Lower-case "rr" still finds the RR snapshot, so the jurisdiction is matched in upper case on
  // read as well as on write.
  EXPECT_TRUE(store.read_latest_snapshot("datasus.sim", "rr", 2022, far_future()).value().has_value());
}

TEST_F(HiveParquetStoreTest, LatestNotAfterAsOfWinsAndTiesGoToTheLastAppended) {
  HiveParquetStore store(root_);
  std::vector<SnapshotRecord> records;
  // Each snapshot holds its own value 1 to 4, so the value read back shows which record was
  // chosen.
  for (int value = 1; value <= 4; ++value) {
    auto record = store.write_snapshot("datasus.sih", "AC", 2022, *one_column_batch(value));
    ASSERT_TRUE(record.ok());
    records.push_back(*record);
  }
  // Re-date the records: 2 and 4 share the latest instant before as_of, 3 lies after it.
  const auto at = [](std::string_view text) { return parse_rfc3339(text).value(); };
  records[0].created_at = at("2024-01-01T00:00:00Z");
  records[1].created_at = at("2024-06-01T00:00:00Z");
  records[2].created_at = at("2025-01-01T00:00:00Z");
  records[3].created_at = at("2024-06-01T00:00:00Z");
  // Overwrites the catalogue with the re-dated records; the Parquet files stay as written.
  std::ofstream(root_ / "datasus.sih" / "_metadata" / "snapshots.json", std::ios::trunc)
      << serialize_catalog(SnapshotCatalog{records});

  const auto value_read_at = [&](std::string_view as_of) -> int64_t {
    const auto batch = store.read_latest_snapshot("datasus.sih", "AC", 2022, at(as_of));
    EXPECT_TRUE(batch.ok());
    if (!batch.ok() || !batch->has_value()) return 0;
    return std::static_pointer_cast<arrow::Int64Array>((**batch)->column(0))->Value(0);
  };
  // Records 1, 2 and 4 are not later than this instant and 2 and 4 share the latest time, so the
  // later appended record 4 wins.
  EXPECT_EQ(value_read_at("2024-12-31T23:59:59Z"), 4);
  EXPECT_EQ(value_read_at("2024-06-01T00:00:00Z"), 4);  // not later than as_of: equal counts
  // One second before the shared instant, only record 1 qualifies.
  EXPECT_EQ(value_read_at("2024-05-31T23:59:59Z"), 1);
  // Record 3's own instant admits it, and it is the latest.
  EXPECT_EQ(value_read_at("2025-01-01T00:00:00Z"), 3);
  // Before every record nothing qualifies; the helper returns 0 for no snapshot.
  EXPECT_EQ(value_read_at("2023-12-31T23:59:59Z"), 0);
}

// The first store is destroyed at the end of its scope before the root is renamed. The read only
// succeeds because record paths are kept relative to the root.
TEST_F(HiveParquetStoreTest, MovingTheRootKeepsSnapshotsReadable) {
  const BatchPtr batch = every_type_batch(50);
  {
    HiveParquetStore store(root_);
    ASSERT_TRUE(store.write_snapshot("datasus.sinasc", "AP", 2019, *batch).ok());
  }
  const fs::path moved = scratch_ / "elsewhere" / "moved";
  fs::create_directories(moved.parent_path());
  fs::rename(root_, moved);
  HiveParquetStore store(moved);
  const auto read = store.read_latest_snapshot("datasus.sinasc", "AP", 2019, far_future());
  ASSERT_TRUE(read.ok()) << read.error().display();
  ASSERT_TRUE(read->has_value());
  expect_same_batch(***read, *batch);
}

TEST_F(HiveParquetStoreTest, PathsThatWouldLeaveTheRootAreRefusedBeforeAnythingIsCreated) {
  HiveParquetStore store(root_);
  const BatchPtr batch = one_column_batch(1);
  // Built with an explicit length so the NUL byte stays inside the string instead of ending it.
  const std::string nul("a\0b", 3);
  const struct {
    std::string dataset_id;
    std::string jurisdiction;
    std::string message;
  } cases[] = {
      {"..", "SP", "Identificador de conjunto de dados inválido para snapshot: '..'"},
      {".", "SP", "Identificador de conjunto de dados inválido para snapshot: '.'"},
      {"", "SP", "Identificador de conjunto de dados inválido para snapshot: ''"},
      {"../../etc", "SP", "Identificador de conjunto de dados inválido para snapshot: '../../etc'"},
      {"/tmp/x", "SP", "Identificador de conjunto de dados inválido para snapshot: '/tmp/x'"},
      {"a\\b", "SP", "Identificador de conjunto de dados inválido para snapshot: 'a\\b'"},
      {nul, "SP", "Identificador de conjunto de dados inválido para snapshot: '" + nul + "'"},
      {"bad\xFF", "SP", "Identificador de conjunto de dados inválido para snapshot: 'bad\xEF\xBF\xBD'"},
      {"datasus.sih", "../../x", "Jurisdição inválida para snapshot: '../../x'"},
      {"datasus.sih", "..", "Jurisdição inválida para snapshot: '..'"},
      {"datasus.sih", "S/P", "Jurisdição inválida para snapshot: 'S/P'"},
      {"datasus.sih", nul, "Jurisdição inválida para snapshot: '" + nul + "'"},
  };
  // Each bad dataset id or jurisdiction is refused on write and on read with a validation error.
  for (const auto& c : cases) {
    const auto written = store.write_snapshot(c.dataset_id, c.jurisdiction, 2024, *batch);
    ASSERT_FALSE(written.ok()) << c.dataset_id << " " << c.jurisdiction;
    // display() puts the error kind's own prefix before the detail.
    EXPECT_EQ(written.error().display(), "Erro de validação ou esquema: " + c.message);
    const auto read = store.read_latest_snapshot(c.dataset_id, c.jurisdiction, 2024, far_future());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind(), ErrorKind::kValidation);
  }
  EXPECT_EQ(store.load_catalog("../x").error().kind(), ErrorKind::kValidation);
  // load_catalog and append_record check the dataset id too.
  EXPECT_EQ(store.append_record("a/b", SnapshotRecord{}).error().kind(), ErrorKind::kValidation);
  // Not even the scratch directory exists, so every refusal happened before anything was created.
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(HiveParquetStoreTest, BrokenLockRefusesWritesOfEveryInstanceForThatCatalogue) {
  HiveParquetStore store(root_);
  // After this hook, writes to the catalogue of "datasus.sih" fail through the lock with a
  // concurrency error.
  storage_internal::StorageTestAccess::fault_while_writing(store, "datasus.sih");

  const auto written = store.write_snapshot("datasus.sih", "SP", 2024, *one_column_batch(1));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().display(), "Erro no armazenamento de cache: Falha de concorrência no HiveParquetStore");
  // The failed write left no root directory behind.
  EXPECT_FALSE(fs::exists(root_));

  // The same root spelled with a "." part: a second instance must see the same broken lock.
  HiveParquetStore same_root(scratch_ / "." / "snapshots");
  EXPECT_EQ(same_root.write_snapshot("datasus.sih", "SP", 2024, *one_column_batch(1)).error().kind(),
            ErrorKind::kCacheStorage);
  EXPECT_EQ(same_root.append_record("datasus.sih", SnapshotRecord{}).error().detail(),
            "Falha de concorrência no HiveParquetStore");
  // Reads take no part in the lock; other datasets have locks of their own.
  EXPECT_TRUE(store.read_latest_snapshot("datasus.sih", "SP", 2024, far_future()).ok());
  EXPECT_TRUE(store.write_snapshot("datasus.sim", "SP", 2024, *one_column_batch(1)).ok());
}

// Two threads, each with its own instance and a differently spelled root, append to one catalogue;
// all 24 records must be there afterwards, so no append may overwrite another.
TEST_F(HiveParquetStoreTest, ConcurrentWritersThroughSeparateInstancesLoseNoRecord) {
  constexpr int kPerWriter = 12;
  const BatchPtr batch = one_column_batch(7);
  std::vector<std::thread> writers;
  for (const fs::path& root : {root_, scratch_ / "." / "snapshots"}) {
    writers.emplace_back([root, batch] {
      HiveParquetStore store(root);
      for (int i = 0; i < kPerWriter; ++i) {
        const auto record = store.write_snapshot("datasus.sih", "SP", 2024, *batch);
        // A failing ASSERT here returns from the thread's lambda only, so the thread stops writing
        // while the other carries on.
        ASSERT_TRUE(record.ok()) << record.error().display();
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const auto catalog = HiveParquetStore(root_).load_catalog("datasus.sih");
  ASSERT_TRUE(catalog.ok()) << catalog.error().display();
  EXPECT_EQ(catalog->snapshots.size(), 2u * kPerWriter);
}

// Damaging stored files must produce errors of specific kinds: an unreadable Parquet file is a
// decoding error that mentions Parquet, and a missing file, a catalogue path that is a directory,
// or a root that is a regular file are port I/O errors.
TEST_F(HiveParquetStoreTest, StorageFaultsKeepTheirKinds) {
  HiveParquetStore store(root_);
  const auto record = store.write_snapshot("datasus.sih", "SP", 2024, *one_column_batch(1));
  ASSERT_TRUE(record.ok());
  const fs::path data = root_ / record->file_path;

  // The catalogue still points at this file, so the read reaches the decoder and fails there.
  std::ofstream(data, std::ios::trunc) << "not parquet";
  const auto corrupt = store.read_latest_snapshot("datasus.sih", "SP", 2024, far_future());
  ASSERT_FALSE(corrupt.ok());
  EXPECT_EQ(corrupt.error().kind(), ErrorKind::kTabularDecoding);
  EXPECT_NE(corrupt.error().detail().find("Parquet"), std::string::npos) << corrupt.error().detail();

  fs::remove(data);
  const auto vanished = store.read_latest_snapshot("datasus.sih", "SP", 2024, far_future());
  ASSERT_FALSE(vanished.ok());
  // A removed data file is reported as port I/O with the operating system's message.
  EXPECT_EQ(vanished.error().display(), "Erro de I/O na porta: No such file or directory");

  // A catalogue that cannot be read: its path is a directory.
  fs::create_directories(root_ / "datasus.sim" / "_metadata" / "snapshots.json");
  EXPECT_EQ(store.load_catalog("datasus.sim").error().display(), "Erro de I/O na porta: Is a directory");
  EXPECT_EQ(store.write_snapshot("datasus.sim", "SP", 2024, *one_column_batch(1)).error().kind(),
            ErrorKind::kPortIo);

  // The root cannot hold directories: a regular file stands in its way.
  const fs::path blocked = scratch_ / "file-root";
  // A regular file at the root's path stops the store from creating the directories it needs.
  std::ofstream(blocked) << "x";
  EXPECT_EQ(HiveParquetStore(blocked).write_snapshot("d", "SP", 2024, *one_column_batch(1)).error().kind(),
            ErrorKind::kPortIo);
}

}  // namespace
}  // namespace vantora
