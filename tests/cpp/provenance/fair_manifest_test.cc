/*
 * Checks the path from a source locator and payload digest to a provenance manifest on disk:
 * assemble_fair_manifest builds the manifest from a ManifestClock, fair_manifest_document turns it
 * into JSON text, and export_fair_manifest writes that text to a path. scripted_clock swaps in
 * fixed instants and a fixed run id, so the document can be compared byte for byte with a stored
 * golden file. The TempDir fixture gives each export test its own directory and deletes it
 * afterwards. Other tests cover write and serialisation errors, the real clock and random source,
 * a clock that steps back, and a run-id draw that fails.
 */
#include "core/infrastructure/provenance/fair_manifest.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/infrastructure/provenance/sha256.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The golden comparison depends on this exact text and on its digest, so changing it means
// regenerating the golden file.
constexpr std::string_view kUri = "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDSP2403.dbc";

// Reads in binary so the comparison with the golden is byte for byte. A missing file gives an
// empty string, which fails the comparison instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each call passes a well-formed literal, so the parse result is taken with value() and not
// checked.
UtcTime at(std::string_view text) { return parse_rfc3339(text).value(); }

// A clock that answers the given instants in turn, and a fixed run id.
ManifestClock scripted_clock(std::vector<UtcTime> instants) {
  // The queue and counter are shared pointers, so every copy of the returned clock reads the same
  // script. The first call to now returns instants[0], the second instants[1], and so on.
  auto queue = std::make_shared<std::vector<UtcTime>>(std::move(instants));
  auto calls = std::make_shared<std::size_t>(0);
  ManifestClock clock;
  clock.now = [queue, calls] { return (*queue)[(*calls)++]; };
  // A fixed run id keeps run_uuid in the document equal to the golden's.
  clock.draw_run_id = [] { return Result<Uuid>(Uuid::parse("3f2c8a91-7b4e-4d2a-9c1f-0e6b5d4a3c21").value()); };
  return clock;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random v4 suffix gives each test a directory no other run uses.
    dir_ = fs::temp_directory_path() / ("vantora-manifest-" + Uuid::random_v4().value().to_string());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

using FairManifestExport = TempDir;

TEST_F(FairManifestExport, DocumentMatchesGoldenAndEveryExportIsByteIdentical) {
  // The digest of the URI text is the payload digest, which gives the document a fixed 64-hex
  // value.
  const std::string digest = sha256_hex(kUri).value();
  // The two instants have six fraction digits and one, so the golden fixes how each is written.
  auto manifest = assemble_fair_manifest(std::string(kUri), digest,
                                         scripted_clock({at("2026-01-31T14:05:09.123456Z"),
                                                         at("2026-01-31T14:05:09.5Z")}));
  ASSERT_TRUE(manifest.ok());
  manifest->toolchain_version = "test toolchain 1.0";  // the real one names the compiler

  const std::string golden = read_file(fs::path(VANTORA_TEST_DATA_DIR) / "golden" / "fair_manifest.json");
  const auto document = fair_manifest_document(*manifest);
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(*document, golden);

  ASSERT_TRUE(export_fair_manifest(*manifest, dir_ / "a.json").ok());
  // Writing a.json twice and then b.json proves a rewrite leaves the same bytes and a second path
  // gets an identical copy.
  ASSERT_TRUE(export_fair_manifest(*manifest, dir_ / "a.json").ok());  // truncates, never appends
  ASSERT_TRUE(export_fair_manifest(*manifest, dir_ / "b.json").ok());
  EXPECT_EQ(read_file(dir_ / "a.json"), golden);
  EXPECT_EQ(read_file(dir_ / "b.json"), golden);
}

TEST_F(FairManifestExport, WriteFailureNamesTheSystemErrorAndCreatesNothing) {
  const auto manifest = assemble_fair_manifest(std::string(kUri), "digest");
  ASSERT_TRUE(manifest.ok());
  // Export does not create missing parent directories. The detail is the prefix followed by the
  // system's message for the errno.
  const Status status = export_fair_manifest(*manifest, dir_ / "missing" / "manifest.json");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().detail(), "Erro ao gravar arquivo FAIR: No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // Opening a directory for writing fails with its own errno message.
  const Status into_directory = export_fair_manifest(*manifest, dir_);
  ASSERT_FALSE(into_directory.ok());
  EXPECT_EQ(into_directory.error().detail(), "Erro ao gravar arquivo FAIR: Is a directory");
}

TEST(FairManifest, SerialisationFailureCarriesTheJsonMessage) {
  // The bytes 0xFF 0xFE are not valid UTF-8, so serialisation fails and its message is appended
  // after the prefix.
  auto manifest = assemble_fair_manifest("ftp://host/\xFF\xFE.dbc", "digest");
  ASSERT_TRUE(manifest.ok());
  const auto document = fair_manifest_document(*manifest);
  ASSERT_FALSE(document.ok());
  EXPECT_TRUE(document.error().detail().starts_with("Erro ao gerar JSON FAIR: invalid UTF-8 byte"))
      << document.error().detail();
}

TEST(FairManifest, AssembledFromTheRealClockAndRandomSource) {
  // With no clock argument, assembly uses the real clock and a random v4 run id, so two calls get
  // different ids.
  const auto first = assemble_fair_manifest(std::string(kUri), "abc");
  const auto second = assemble_fair_manifest(std::string(kUri), "abc");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first->run_uuid, second->run_uuid);
  ASSERT_EQ(first->sources.size(), 1u);
  EXPECT_LE(first->sources[0].retrieved_at, first->timestamp_utc);
  EXPECT_EQ(first->toolchain_version, toolchain_version());

  const auto parsed = nlohmann::json::parse(fair_manifest_document(*first).value());
  EXPECT_EQ(parsed["pipeline_steps"], nlohmann::json::array());
  ASSERT_EQ(parsed["sources"].size(), 1u);
  EXPECT_EQ(parsed["sources"][0]["source_name"], "RawHealthDataPayload");
  EXPECT_EQ(parsed["sources"][0]["scope"], "IngestionPayload");
  EXPECT_EQ(parsed["sources"][0]["sha256_raw_payload"], "abc");
  EXPECT_EQ(parsed["engine"]["version"], "0.1.0");

  // Two manifests of the same request differ only in the run id and the times.
  auto a = nlohmann::json::parse(fair_manifest_document(*first).value());
  auto b = nlohmann::json::parse(fair_manifest_document(*second).value());
  // The fields that depend on the run are removed, so what is left must be identical.
  for (auto* document : {&a, &b}) {
    (*document)["execution_metadata"].erase("run_uuid");
    (*document)["execution_metadata"].erase("timestamp_utc");
    (*document)["sources"][0].erase("retrieved_at");
  }
  EXPECT_EQ(a, b);
}

TEST(FairManifest, ClockSteppingBackNeverDatesRetrievalAfterTheTimestamp) {
  const UtcTime later = at("2026-03-01T10:00:01Z");
  const UtcTime earlier = at("2026-03-01T10:00:00Z");
  // The clock answers 10:00:01 and then 10:00:00. Both fields end up at 10:00:01, so a backward
  // step cannot place retrieval after the timestamp.
  const auto manifest = assemble_fair_manifest("uri", "digest", scripted_clock({later, earlier}));
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(manifest->sources[0].retrieved_at, later);
  EXPECT_EQ(manifest->timestamp_utc, later);
}

TEST(FairManifest, RandomSourceFailureIsReturned) {
  ManifestClock clock;
  // Only draw_run_id is scripted. Its error comes back with its kind unchanged.
  clock.draw_run_id = [] { return Result<Uuid>(CoreError::port_io_errno(ENOSYS)); };
  const auto manifest = assemble_fair_manifest("uri", "digest", clock);
  ASSERT_FALSE(manifest.ok());
  EXPECT_EQ(manifest.error().kind(), ErrorKind::kPortIo);
}

}  // namespace
}  // namespace vantora
