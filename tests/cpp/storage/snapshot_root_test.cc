// The snapshot store under several writer processes, and the root as a boundary that
// neither a catalogue record nor a symbolic link can lead a read or a write out of.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <arrow/api.h>
#include <gtest/gtest.h>

#include "core/infrastructure/storage/hive_parquet_store.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using BatchPtr = std::shared_ptr<arrow::RecordBatch>;

// The dataset used by every test; its name is also the first folder of every file_path.
constexpr std::string_view kSih = "datasus.sih";

// A one-row, one-column batch holding `value`, so a snapshot that is read back can be identified
// with value_of.
BatchPtr rows_of(std::int64_t value) {
  arrow::Int64Builder builder;
  EXPECT_TRUE(builder.Append(value).ok());
  return arrow::RecordBatch::Make(arrow::schema({arrow::field("v", arrow::int64(), false)}), 1,
                                  {builder.Finish().ValueOrDie()});
}

std::int64_t value_of(const arrow::RecordBatch& batch) {
  // Assumes column 0 is int64 and has at least one row, as rows_of builds it.
  return static_cast<const arrow::Int64Array&>(*batch.column(0)).Value(0);
}

// A cut-off later than every snapshot created here, so read_latest_snapshot weighs all of them.
UtcTime far_future() { return parse_rfc3339("2200-01-01T00:00:00Z").value(); }

class SnapshotRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random v4 id per test keeps scratch folders apart; root_ and outside_ are siblings, so
    // "../outside" from the root reaches outside_.
    scratch_ = fs::temp_directory_path() / ("vantora-root-" + Uuid::random_v4().value().to_string());
    root_ = scratch_ / "snapshots";
    outside_ = scratch_ / "outside";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // A catalogue for `dataset_id` under the root holding `records`, written as any editor
  // of the file could write it.
  void plant_catalog(std::string_view dataset_id, const std::vector<SnapshotRecord>& records) const {
    // The catalogue lives at root/dataset/_metadata/snapshots.json; the file is truncated, so each
    // call replaces the whole catalogue.
    const fs::path file = root_ / dataset_id / "_metadata" / "snapshots.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << serialize_catalog(SnapshotCatalog{records});
  }

  // A real snapshot holding `value`, written by a store rooted outside the root.
  SnapshotRecord snapshot_outside(std::int64_t value) const {
    // The returned file_path is relative to outside_, so the record names a real file only when
    // resolved against that folder.
    auto record = HiveParquetStore(outside_).write_snapshot(kSih, "SP", 2024, *rows_of(value));
    EXPECT_TRUE(record.ok()) << record.error().display();
    return *record;
  }

  fs::path scratch_;
  fs::path root_;
  fs::path outside_;
};

TEST_F(SnapshotRootTest, WriterProcessesTakeTurnsSoTheCatalogueListsEveryWrite) {
  constexpr int kProcesses = 6;
  constexpr int kWritesEach = 30;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child opens its own store on the same root and writes 30 snapshots with distinct
    // values; the parent judges the children only by their exit codes, since gtest failures in a
    // child process do not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HiveParquetStore store(root_);
      int failures = 0;
      for (int i = 0; i < kWritesEach; ++i) {
        failures += !store.write_snapshot(kSih, "SP", 2024, *rows_of(p * 1000 + i)).ok();
      }
      // _exit ends the child without running exit handlers or flushing the stdio buffers it
      // inherited from the parent.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer process reported a failed write";
  }

  // 6 × 30 = 180 writes must give 180 distinct listed paths, each an existing file; an update lost
  // between concurrent writers would show as fewer.
  const auto catalog = HiveParquetStore(root_).load_catalog(kSih);
  ASSERT_TRUE(catalog.ok()) << catalog.error().display();
  std::set<std::string> listed;
  for (const SnapshotRecord& record : catalog->snapshots) {
    listed.insert(record.file_path);
    EXPECT_TRUE(fs::is_regular_file(root_ / record.file_path)) << record.file_path;
  }
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kProcesses * kWritesEach));
  std::size_t data_files = 0;
  // Counts every data.parquet under the root, so a data file kept on disk without its record is
  // caught as well.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    data_files += entry.path().filename() == "data.parquet";
  }
  EXPECT_EQ(data_files, listed.size()) << "data files on disk that the catalogue does not list";
}

TEST_F(SnapshotRootTest, RecordedPathsThatLeaveTheRootAreRefused) {
  const SnapshotRecord outside = snapshot_outside(66);
  // Three escapes: an absolute path, one climbing out from the root, and one that enters the
  // dataset folder before climbing two levels out.
  const std::string absolute = (outside_ / outside.file_path).string();
  const std::string climbing = "../outside/" + outside.file_path;
  const std::string climbing_inside = std::string(kSih) + "/../../outside/" + outside.file_path;
  for (const std::string& file_path : {absolute, climbing, climbing_inside}) {
    SCOPED_TRACE(file_path);
    SnapshotRecord planted = outside;
    planted.file_path = file_path;
    plant_catalog(kSih, {planted});

    HiveParquetStore store(root_);
    const auto read = store.read_latest_snapshot(kSih, "SP", 2024, far_future());
    ASSERT_FALSE(read.ok()) << "the file outside the root was read";
    // The refusal quotes the recorded path exactly as given.
    EXPECT_EQ(read.error(), CoreError::validation("Caminho de snapshot inválido no catálogo: '" + file_path + "'"));

    // append_record refuses the same path, and no folder is created for the other dataset.
    const auto appended = store.append_record("datasus.sim", planted);
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().kind(), ErrorKind::kValidation);
    EXPECT_FALSE(fs::exists(root_ / "datasus.sim"));
  }
}

TEST_F(SnapshotRootTest, SymbolicLinksOutOfTheRootAreNotFollowed) {
  const SnapshotRecord outside = snapshot_outside(66);
  const fs::path outside_file = outside_ / outside.file_path;
  // Two levels up from the data file: its snapshot folder, then the year folder ending in
  // uf=SP/year=2024.
  const fs::path outside_year = outside_file.parent_path().parent_path();

  struct Case {
    std::string name;
    fs::path link;    // made under the root
    fs::path target;  // outside it
    std::string file_path;
  };
  // First case: the data file itself is a link to the outside file; second: the year folder links
  // out, so the record's unchanged path passes through it to the outside file.
  const Case cases[] = {
      {"the data file", fs::path(kSih) / "uf=SP/year=2024/snapshot=x/data.parquet", outside_file,
       std::string(kSih) + "/uf=SP/year=2024/snapshot=x/data.parquet"},
      {"a directory on the way", fs::path(kSih) / "uf=SP/year=2024", outside_year, outside.file_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root so the links of one case cannot affect the next.
    fs::remove_all(root_);
    fs::create_directories((root_ / c.link).parent_path());
    fs::create_symlink(c.target, root_ / c.link);
    SnapshotRecord planted = outside;
    planted.file_path = c.file_path;
    plant_catalog(kSih, {planted});

    const auto read = HiveParquetStore(root_).read_latest_snapshot(kSih, "SP", 2024, far_future());
    ASSERT_FALSE(read.ok()) << "the file outside the root was read";
    // Here the path text stays inside the root and only resolves outside it, so the refusal
    // carries a different message from the previous test's.
    EXPECT_EQ(read.error(), CoreError::validation("Caminho de snapshot fora do diretório raiz: '" + c.file_path + "'"));
  }

  // A dataset directory that links out of the root: neither its catalogue nor a new
  // snapshot is reached through it.
  fs::remove_all(root_);
  fs::create_directories(root_);
  // With the dataset folder linked out of the root, loading must fail validation, writing must
  // create nothing outside, and the outside catalogue must still hold its single record.
  fs::create_symlink(outside_ / kSih, root_ / kSih);
  HiveParquetStore store(root_);
  EXPECT_EQ(store.load_catalog(kSih).error().kind(), ErrorKind::kValidation);
  const auto written = store.write_snapshot(kSih, "RJ", 2024, *rows_of(7));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), ErrorKind::kValidation);
  EXPECT_FALSE(fs::exists(outside_ / kSih / "uf=RJ"));
  EXPECT_EQ(HiveParquetStore(outside_).load_catalog(kSih)->snapshots.size(), 1u);
}

TEST_F(SnapshotRootTest, LinksThatStayInsideTheRootAreFollowed) {
  // The root itself reached through a link, and a snapshot directory linked to another
  // one under the same root.
  const fs::path real_root = scratch_ / "real";
  fs::create_directories(real_root);
  // root_ is itself a link to real_root; writes and reads through such a root must still succeed.
  fs::create_symlink(real_root, root_);
  HiveParquetStore store(root_);
  const auto first = store.write_snapshot(kSih, "SP", 2024, *rows_of(1));
  ASSERT_TRUE(first.ok()) << first.error().display();

  const auto read = store.read_latest_snapshot(kSih, "SP", 2024, far_future());
  ASSERT_TRUE(read.ok()) << read.error().display();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(value_of(***read), 1);

  const fs::path linked = fs::path(kSih) / "uf=SP/year=2024/snapshot=linked";
  // A snapshot folder linked to the first one under the same real root; the alias record, given a
  // new id, must read the same data back.
  fs::create_symlink(real_root / fs::path(first->file_path).parent_path(), root_ / linked);
  SnapshotRecord alias = *first;
  alias.snapshot_id = Uuid::random_v4().value();
  alias.file_path = (linked / "data.parquet").string();
  ASSERT_TRUE(store.append_record(kSih, alias).ok());
  const auto through_link = store.read_latest_snapshot(kSih, "SP", 2024, far_future());
  ASSERT_TRUE(through_link.ok()) << through_link.error().display();
  EXPECT_EQ(value_of(***through_link), 1);
}

}  // namespace
}  // namespace vantora
