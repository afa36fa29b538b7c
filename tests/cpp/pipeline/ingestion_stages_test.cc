// The snapshot stages and the H3 column step, reached through ingestion requests made in
// C++. Downloads go to a real FTP server on the loopback interface, or to a loopback port
// nothing listens on when the network is meant to be down.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <arrow/array.h>
#include <gtest/gtest.h>

#include "core/pipeline/engine_core.h"
#include "core/pipeline/ingestion.h"
#include "core/infrastructure/storage/hive_parquet_store.h"
#include "tests/cpp/sources/raw_tables.h"
#include "tests/cpp/support/local_ftp_server.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Source ids as the registry knows them; kSih is the one request() gives a jurisdiction and month.
constexpr std::string_view kEra5 = "global.copernicus_era5";
constexpr std::string_view kSih = "datasus.sih";

// Creates the destination's parent directories first and overwrites any existing file there.
void copy_into(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// An engine whose every download goes to 127.0.0.1:`port`, one attempt each.
std::shared_ptr<const EngineCore> engine_on(std::uint16_t port) {
  // Host, timeout, a zero and the port; per the comment above, the zero leaves each download a
  // single attempt.
  const FtpConfig loopback{"127.0.0.1", 2s, 0, port};
  // The built core is copied into a mutable EngineCore so its transport can be swapped before it
  // is handed out as const.
  auto core = std::make_shared<EngineCore>(*make_engine_core(EngineOptions{loopback}));
  // Every download of this engine now goes to the loopback port, whatever host its location names.
  core->ports.transport = std::make_shared<testing::LoopbackTransport>(loopback);
  return core;
}

// Drives the ingestion coroutine until it finishes and returns its result.
Result<IngestionPayload> run(const std::shared_ptr<const EngineCore>& core, IngestionRequest request) {
  return testing::run_to_completion(ingest(core, std::move(request)));
}

class IngestionStagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The served tree is named after the process id so concurrent test processes do not share it;
    // it and the server are heap statics so they live across every test of the suite.
    served_ = new fs::path(fs::temp_directory_path() / ("vantora_pipeline_ftp_" + std::to_string(getpid())));
    // ERA5 for 2024: one row group of 2500 rows, read back as three batches.
    const fs::path era5 = *served_ / "api/v2/resources/reanalysis-era5-land-2024.parquet";
    fs::create_directories(era5.parent_path());
    // The generator script is given the output path and the row count; both paths are quoted in
    // case they contain spaces.
    const std::string command = "python3 \"" VANTORA_SOURCE_DIR "/tests/cpp/sources/era5_parquet.py\" \"" +
                                era5.string() + "\" 2500";
    ASSERT_EQ(std::system(command.c_str()), 0) << "era5_parquet.py failed (needs python3 with pyarrow and h3)";
    // The SIH file is placed under the directory path the SIH location for Acre, March 2022 points
    // to.
    copy_into(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc",
              *served_ / "dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc");
    server_ = new testing::LocalFtpServer(*served_);
    // A port of 0 means the server never came up, so the suite stops here rather than timing out
    // later.
    ASSERT_NE(server_->port(), 0) << "the FTP server did not start (is pyftpdlib installed?)";
  }

  // The server is stopped before the tree it serves is removed.
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*served_);
    delete served_;
  }

  void SetUp() override {
    // Each test gets a snapshot directory named after the process and the test, cleared before and
    // after so no snapshot leaks between tests.
    snapshots_ = fs::temp_directory_path() /
                 ("vantora_snapshots_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(snapshots_);
  }
  void TearDown() override { fs::remove_all(snapshots_); }

  static std::shared_ptr<const EngineCore> online() { return engine_on(server_->port()); }
  static std::shared_ptr<const EngineCore> offline() { return engine_on(testing::closed_loopback_port()); }

  // SIH needs Acre, 2022 and March to reach RDAC2203.dbc; any other source gets only the year
  // 2024, which matches the generated ERA5 file.
  IngestionRequest request(std::string_view source_id, bool snapshots = true) const {
    IngestionRequest request;
    request.source_id = std::string(source_id);
    if (source_id == kSih) {
      request.params.jurisdiction = "AC";
      request.params.year = 2022;
      request.params.month = 3;
    } else {
      request.params.year = 2024;
    }
    request.snapshot_dir = snapshots_.string();
    request.use_snapshots = snapshots;
    return request;
  }

  // On a failed load the non-fatal expectation records it and an empty catalog comes back, so
  // later size checks fail visibly instead of crashing.
  SnapshotCatalog catalog(std::string_view source_id) const {
    auto loaded = HiveParquetStore(snapshots_).load_catalog(source_id);
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : SnapshotCatalog{};
  }

  static inline fs::path* served_ = nullptr;
  static inline testing::LocalFtpServer* server_ = nullptr;
  fs::path snapshots_;
};

// H3 column asked for over ERA5's latitude and longitude at resolution 7, with snapshots on.
TEST_F(IngestionStagesTest, EveryBatchIsRecordedAfterTheH3Column) {
  IngestionRequest era5 = request(kEra5);
  era5.coordinate_columns = {"latitude", "longitude"};
  era5.assign_h3 = 7;
  auto payload = run(online(), era5);
  ASSERT_TRUE(payload.ok()) << payload.error().display();
  // The 2500 rows of the single row group arrive as three batches of 1024, 1024 and 452 rows.
  ASSERT_EQ(payload->batches.size(), 3u);

  const SnapshotCatalog recorded = catalog(kEra5);
  ASSERT_EQ(recorded.snapshots.size(), 3u);
  const std::uint64_t sizes[] = {1024, 1024, 452};
  for (std::size_t b = 0; b < 3; ++b) {
    const arrow::RecordBatch& batch = *payload->batches[b];
    // The step's column is last and agrees with the adapter's own resolution-7 cell,
    // except where the latitude is NaN: null there, where the adapter writes 0.
    ASSERT_EQ(batch.num_columns(), 12);
    EXPECT_EQ(batch.schema()->field(11)->name(), "h3_res7");
    const auto& added = static_cast<const arrow::UInt64Array&>(*batch.column(11));
    const auto& own = static_cast<const arrow::UInt64Array&>(*batch.GetColumnByName("h3_index_res7"));
    for (std::int64_t r = 0; r < batch.num_rows(); ++r) {
      // Batch 0, row 5 is the row the generator gives a NaN latitude.
      if (b == 0 && r == 5) {
        EXPECT_TRUE(added.IsNull(r));
        EXPECT_EQ(own.Value(r), 0u);
      } else {
        ASSERT_EQ(added.Value(r), own.Value(r)) << "batch " << b << " row " << r;
      }
    }

    // One snapshot record per batch, in the order the batches came.
    const SnapshotRecord& record = recorded.snapshots[b];
    EXPECT_EQ(record.num_rows, sizes[b]);
    // A source asked for without a jurisdiction is filed under "BR".
    EXPECT_EQ(record.uf, "BR");
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(record.dataset_id, kEra5);
    EXPECT_TRUE(fs::is_regular_file(snapshots_ / record.file_path)) << record.file_path;
  }

  // Served back when the network is down: the latest of the three, H3 column included.
  ::testing::internal::CaptureStdout();
  // The offline request asks for no H3 column, yet the served batch has 12 columns because the
  // stored snapshot already holds it.
  auto served = run(offline(), request(kEra5));
  const std::string notices = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(served.ok()) << served.error().display();
  // Only the latest of the three recorded snapshots comes back.
  ASSERT_EQ(served->batches.size(), 1u);
  EXPECT_EQ(served->batches[0]->num_columns(), 12);
  EXPECT_EQ(notices, "⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache para 'global.copernicus_era5'.\n");
}

TEST_F(IngestionStagesTest, LatestSnapshotIsServedAfterTheMirrorsAndRecordedAgain) {
  // Two snapshots of Acre 2022 (filed in lower case, asked for in upper case) and one of
  // another year; the later Acre 2022 one is served.
  HiveParquetStore store(snapshots_);
  auto older = testing::raw_table({{"record_id", arrow::utf8(), R"(["old"])"}});
  auto newer = testing::raw_table({{"record_id", arrow::utf8(), R"(["a", "b"])"},
                                   {"total_paid_amount", arrow::float64(), "[1.5, null]"}});
  auto other_year = testing::raw_table({{"record_id", arrow::utf8(), R"(["x", "y", "z"])"}});
  // The two Acre 2022 snapshots are written in this order, so the second, two-row table is the
  // later one.
  ASSERT_TRUE(store.write_snapshot(kSih, "ac", 2022, *older).ok());
  ASSERT_TRUE(store.write_snapshot(kSih, "ac", 2022, *newer).ok());
  ASSERT_TRUE(store.write_snapshot(kSih, "AC", 2021, *other_year).ok());

  ::testing::internal::CaptureStdout();
  // The primary and both mirrors are unreachable, so each mirror is announced before the snapshot
  // is served.
  auto payload = run(offline(), request(kSih));
  const std::string notices = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(payload.ok()) << payload.error().display();
  ASSERT_EQ(payload->batches.size(), 1u);
  // Equality with the newer table shows the lower-case filing matched the upper-case request and
  // the older snapshot lost.
  EXPECT_TRUE(payload->batches[0]->Equals(*newer));
  EXPECT_EQ(notices,
            "ℹ [Vantora] Tentando espelho de contingência #1/2 para 'datasus.sih': "
            "https://datasus.saude.gov.br/transferencia-download-de-arquivos/dissemin/publicos/SIHSUS/200801_/Dados/"
            "RDAC2203.dbc\n"
            "ℹ [Vantora] Tentando espelho de contingência #2/2 para 'datasus.sih': "
            "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc\n"
            "⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache para 'datasus.sih'.\n");
  // Snapshots on means every result is recorded, a served one included.
  const SnapshotCatalog recorded = catalog(kSih);
  // Three written here plus the one recorded for the served result make four; the last holds the
  // newer table's two rows.
  ASSERT_EQ(recorded.snapshots.size(), 4u);
  EXPECT_EQ(recorded.snapshots.back().num_rows, 2u);
  // The digest still comes from the primary location.
  EXPECT_EQ(payload->manifest.sources.at(0).uri,
            "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc");
}

TEST_F(IngestionStagesTest, WithoutAStoredSnapshotTheErrorCarriesThePrimaryFailure) {
  // The only stored snapshot sits under "elsewhere", which neither case reads.
  ASSERT_TRUE(HiveParquetStore(snapshots_ / "elsewhere").write_snapshot(kSih, "AC", 2022, *testing::unrelated_table(1)).ok());
  struct Case {
    std::string name;
    bool use_snapshots;
    std::string_view middle;  // between the source id and the primary failure
    std::string_view suggestion;
  };
  const Case cases[] = {
      {"snapshots on, none stored", true,
       "' está temporariamente inacessível e não há snapshot no cache local.\nDetalhes técnicos: ",
       "\nSugestão: Verifique sua conexão à internet ou aguarde o restabelecimento do serviço do "
       "DATASUS/órgão emissor."},
      // A directory alone turns nothing on: the snapshot stored under it is not read.
      {"directory without use_snapshots", false,
       "' está temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: ",
       "\nSugestão: O serviço governamental pode estar instável. Tente novamente em alguns instantes."},
  };
  for (const Case& c : cases) {
    IngestionRequest sih = request(kSih, c.use_snapshots);
    // With snapshots on the request points at "empty", which does not exist yet; with them off it
    // points at "elsewhere", which holds a matching snapshot that must still be ignored.
    sih.snapshot_dir = (snapshots_ / (c.use_snapshots ? "empty" : "elsewhere")).string();
    ::testing::internal::CaptureStdout();
    auto payload = run(offline(), sih);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(payload.ok()) << c.name;
    EXPECT_EQ(payload.error().kind(), ErrorKind::kDegradedSource) << c.name;
    const std::string& detail = payload.error().detail();
    // The detail is laid out as head, then the primary failure, then the suggestion; the primary
    // failure is cut out from between the two.
    const std::string head = "A fonte oficial 'datasus.sih" + std::string(c.middle);
    ASSERT_EQ(detail.rfind(head, 0), 0u) << c.name << ": " << detail;
    ASSERT_GE(detail.size(), head.size() + c.suggestion.size());
    EXPECT_EQ(detail.substr(detail.size() - c.suggestion.size()), c.suggestion) << c.name;
    // The primary failure is the transport's, shown by its display text.
    const std::string primary = detail.substr(head.size(), detail.size() - head.size() - c.suggestion.size());
    const std::string prefix(error_prefix(ErrorKind::kTransportClient));
    EXPECT_EQ(primary.rfind(prefix, 0), 0u) << primary;
    // Searching again past the first prefix checks the transport's prefix was not wrapped twice.
    EXPECT_EQ(primary.find(prefix, prefix.size()), std::string::npos) << c.name << ": prefix repeated in " << primary;
    EXPECT_NE(primary.find("127.0.0.1"), std::string::npos) << primary;
  }
  // The snapshot fallback created the missing directory while finding nothing in it.
  EXPECT_TRUE(fs::is_directory(snapshots_ / "empty"));  // the fallback made it
  // No snapshot was recorded at the root of the test's snapshot directory.
  EXPECT_EQ(catalog(kSih).snapshots.size(), 0u);
}

TEST_F(IngestionStagesTest, DegradedErrorNamesEveryLocationTriedAndTheTransportPrefixOnce) {
  const IngestionRequest sih = request(kSih, false);
  auto source = offline()->registry.lookup(kSih);
  ASSERT_TRUE(source.ok());
  // The expected list is the primary location followed by each mirror, all joined by "; ".
  std::string tried = *(*source)->primary_url(sih.params);
  for (const std::string& mirror : (*source)->mirror_urls(sih.params)) tried += "; " + mirror;
  ::testing::internal::CaptureStdout();
  auto payload = run(offline(), sih);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(payload.ok());
  const std::string& detail = payload.error().detail();
  // The tried locations sit on their own line just before the suggestion.
  EXPECT_NE(detail.find("\nCaminhos tentados: " + tried + "\nSugestão: "), std::string::npos) << detail;
  const std::string prefix(error_prefix(ErrorKind::kTransportClient));
  const std::size_t first = detail.find("Detalhes técnicos: " + prefix);
  ASSERT_NE(first, std::string::npos) << detail;
  // Past the first occurrence after "Detalhes técnicos: " the transport prefix must not appear
  // again.
  EXPECT_EQ(detail.find(prefix, first + prefix.size()), std::string::npos) << detail;
}

TEST_F(IngestionStagesTest, SnapshotDirectoryThatCannotBeMadeIsAPortIoError) {
  fs::create_directories(snapshots_);
  // A regular file in the middle of the snapshot path makes creating the directory fail.
  std::ofstream(snapshots_ / "file") << "not a directory";
  IngestionRequest sih = request(kSih);
  sih.snapshot_dir = (snapshots_ / "file" / "snapshots").string();
  ::testing::internal::CaptureStdout();
  auto payload = run(offline(), sih);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(payload.ok());
  // That failure surfaces as a port I/O error, not as a degraded source.
  EXPECT_EQ(payload.error().kind(), ErrorKind::kPortIo) << payload.error().display();
}

TEST_F(IngestionStagesTest, H3ColumnErrorsEndTheIngestionBeforeAnythingIsRecorded) {
  struct Case {
    std::string latitude;
    std::string longitude;
    std::string message;
  };
  // The first two columns exist but are not Float64; "lat" does not exist in the ERA5 batch.
  const Case cases[] = {
      {"h3_index_res7", "longitude", "Coluna 'h3_index_res7' deve ser do tipo Float64"},
      {"latitude", "temperature_mean_c", "Coluna 'temperature_mean_c' deve ser do tipo Float64"},
      {"lat", "longitude", "Coluna 'lat' não encontrada"},
  };
  for (const Case& c : cases) {
    IngestionRequest era5 = request(kEra5);
    era5.coordinate_columns = {c.latitude, c.longitude};
    era5.assign_h3 = 7;
    // The server is online, so any failure here comes from the H3 step itself.
    auto payload = run(online(), era5);
    ASSERT_FALSE(payload.ok()) << c.message;
    EXPECT_EQ(payload.error(), CoreError::validation(c.message));
  }
  // No directory for the source was made, so no batch was recorded before the step failed.
  EXPECT_FALSE(fs::exists(snapshots_ / kEra5));

  // Coordinate columns without a resolution ask for no H3 column.
  IngestionRequest unresolved = request(kEra5, false);
  unresolved.coordinate_columns = {"lat", "lon"};
  auto payload = run(online(), unresolved);
  ASSERT_TRUE(payload.ok()) << payload.error().display();
  // The adapter's eleven columns come back with no H3 column added.
  EXPECT_EQ(payload->batches[0]->num_columns(), 11);
}

}  // namespace
}  // namespace vantora
