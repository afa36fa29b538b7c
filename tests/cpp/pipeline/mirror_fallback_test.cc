// The mirrors after a failed primary download, against real FTP servers on the loopback
// interface standing in for the primary DATASUS server, its download portal and its
// secondary server: what a mirror's file becomes, which mirror files are passed over,
// what a stalled primary costs, and which cause the final error carries.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <arrow/record_batch.h>
#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/pipeline/engine_core.h"
#include "core/pipeline/ingestion.h"
#include "core/sources/location.h"
#include "tests/cpp/pipeline/datasus_hosts.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Host names the routed transport maps to the three local servers.
constexpr std::string_view kPrimaryHost = "ftp.datasus.gov.br";
constexpr std::string_view kPortalHost = "datasus.saude.gov.br";
constexpr std::string_view kSecondaryHost = "ftp2.datasus.gov.br";
// The portal's locations carry this path segment before the DATASUS directory, so the portal
// server's files live under it.
constexpr std::string_view kPortalPrefix = "transferencia-download-de-arquivos/";
constexpr std::string_view kSimDir = "dissemin/publicos/SIM/CID10/DORES/";
constexpr std::string_view kSihDir = "dissemin/publicos/SIHSUS/200801_/Dados/";

// Copies a bundled test file to a path under the root, possibly under another name, creating its
// parent directories.
void serve(const fs::path& root, const std::string& path, const std::string& bundled) {
  fs::create_directories((root / path).parent_path());
  fs::copy_file(fs::path(VANTORA_TEST_DATA_DIR) / bundled, root / path, fs::copy_options::overwrite_existing);
}

// A source id with jurisdiction, year and an optional month; snapshots are left at the request's
// defaults.
IngestionRequest request_for(std::string_view source_id, std::string jurisdiction, std::uint16_t year,
                             std::optional<std::uint8_t> month = {}) {
  IngestionRequest request;
  request.source_id = std::string(source_id);
  request.params.jurisdiction = std::move(jurisdiction);
  request.params.year = year;
  request.params.month = month;
  return request;
}

// The source's canonical batch of a bundled file served at the request's location, as its
// primary download would give it (generated ids carry the name it was served under).
std::shared_ptr<arrow::RecordBatch> canonical(const EngineCore& core, const IngestionRequest& request,
                                              const std::string& bundled) {
  // Decoding the bundled file with the stem of the primary location makes generated ids match
  // those of a real download under that name.
  const auto source = core.registry.lookup(request.source_id).value();
  const std::string location = source->primary_url(request.params).value();
  auto batches = source->normalise_download(testing::test_data_file(bundled), core.ports, file_stem_of(location));
  EXPECT_TRUE(batches.ok()) << batches.error().display();
  return batches.ok() ? batches->front() : nullptr;
}

// Notice printed before mirror `i` of the two is tried.
std::string mirror_notice(int i, std::string_view source_id, std::string_view location) {
  return "ℹ [Vantora] Tentando espelho de contingência #" + std::to_string(i) + "/2 para '" + std::string(source_id) +
         "': " + std::string(location) + "\n";
}

// Printed each time a mirror connects, whether or not its file is then accepted.
constexpr std::string_view kConnected = "✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...\n";

class MirrorFallbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    roots_ = new fs::path(fs::temp_directory_path() / ("vantora_mirrors_" + std::to_string(getpid())));
    // The portal server's root is roots_/portal, so an HTTPS portal location stripped of its host
    // maps onto this tree.
    const fs::path portal = *roots_ / "portal" / kPortalPrefix;
    const fs::path secondary = *roots_ / "secondary";
    const std::string sim(kSimDir);
    // Deaths of Roraima 2022 under their own name; the 2019 names of Acre and Amapá hold
    // other datasets' files (births, admissions) on one mirror or both.
    serve(secondary, sim + "DORR2022.dbc", "DORR2022.dbc");
    serve(secondary, std::string(kSihDir) + "RDAC2203.dbc", "RDAC2203.dbc");
    // Acre 2019 deaths: births on the portal, deaths on the secondary server, so the portal is
    // passed over and the secondary serves.
    serve(portal, sim + "DOAC2019.dbc", "DNAP2019.dbc");
    serve(secondary, sim + "DOAC2019.dbc", "DORR2022.dbc");
    // Amapá 2019 deaths: admissions on the portal and births on the secondary server, so no mirror
    // has a usable file.
    serve(portal, sim + "DOAP2019.dbc", "RDAC2203.dbc");
    serve(secondary, sim + "DOAP2019.dbc", "DNAP2019.dbc");
    // The primary's root stays empty, so every primary download fails and the mirrors are tried.
    fs::create_directories(*roots_ / "primary");
    primary_ = new testing::LocalFtpServer(*roots_ / "primary");
    portal_ = new testing::LocalFtpServer(*roots_ / "portal");
    secondary_ = new testing::LocalFtpServer(secondary);
    ASSERT_TRUE(primary_->port() != 0 && portal_->port() != 0 && secondary_->port() != 0)
        << "an FTP server did not start (is pyftpdlib installed?)";
  }

  static void TearDownTestSuite() {
    delete primary_;
    delete portal_;
    delete secondary_;
    fs::remove_all(*roots_);
    delete roots_;
  }

  // The primary server lacks every file; the portal and the secondary server hold the
  // files above.
  static std::map<std::string, std::uint16_t> all_hosts() {
    return {{std::string(kPrimaryHost), primary_->port()},
            {std::string(kPortalHost), portal_->port()},
            {std::string(kSecondaryHost), secondary_->port()}};
  }

  // Timeout defaults to 5s, and each call builds a new engine.
  static std::shared_ptr<const EngineCore> engine(std::map<std::string, std::uint16_t> hosts,
                                                  std::chrono::nanoseconds timeout = 5s) {
    auto core = std::make_shared<EngineCore>(*make_engine_core());
    core->ports.transport = std::make_shared<testing::HostRoutedTransport>(std::move(hosts), timeout);
    return core;
  }

  // Runs the ingestion; `notices` receives what it printed.
  static Result<IngestionPayload> run(const std::shared_ptr<const EngineCore>& core, IngestionRequest request,
                                      std::string* notices = nullptr) {
    ::testing::internal::CaptureStdout();
    auto payload = testing::run_to_completion(ingest(core, std::move(request)));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Standard output is captured whether or not the caller asks for it, so notices never reach
    // the test log.
    if (notices != nullptr) *notices = printed;
    return payload;
  }

  static inline fs::path* roots_ = nullptr;
  static inline testing::LocalFtpServer* primary_ = nullptr;
  static inline testing::LocalFtpServer* portal_ = nullptr;
  static inline testing::LocalFtpServer* secondary_ = nullptr;
};

TEST_F(MirrorFallbackTest, AMirrorsFileBecomesTheSourcesCanonicalBatch) {
  struct Case {
    std::string name;
    IngestionRequest request;
    std::string bundled;  // what the serving mirror holds
    std::string notices;
  };
  const std::string sim_portal = "https://datasus.saude.gov.br/transferencia-download-de-arquivos/" + std::string(kSimDir);
  const std::string sim_secondary = "ftp://ftp2.datasus.gov.br/" + std::string(kSimDir);
  const std::string sih_portal = "https://datasus.saude.gov.br/transferencia-download-de-arquivos/" + std::string(kSihDir);
  const std::string sih_secondary = "ftp://ftp2.datasus.gov.br/" + std::string(kSihDir);
  // In the third case the portal connects and is passed over, so the connected notice appears
  // twice.
  const Case cases[] = {
      {"deaths from the secondary server", request_for("datasus.sim", "RR", 2022), "DORR2022.dbc",
       mirror_notice(1, "datasus.sim", sim_portal + "DORR2022.dbc") +
           mirror_notice(2, "datasus.sim", sim_secondary + "DORR2022.dbc") + std::string(kConnected)},
      {"admissions from the secondary server", request_for("datasus.sih", "AC", 2022, 3), "RDAC2203.dbc",
       mirror_notice(1, "datasus.sih", sih_portal + "RDAC2203.dbc") +
           mirror_notice(2, "datasus.sih", sih_secondary + "RDAC2203.dbc") + std::string(kConnected)},
      {"births on the portal passed over for deaths on the secondary server", request_for("datasus.sim", "AC", 2019),
       "DORR2022.dbc",
       mirror_notice(1, "datasus.sim", sim_portal + "DOAC2019.dbc") + std::string(kConnected) +
           mirror_notice(2, "datasus.sim", sim_secondary + "DOAC2019.dbc") + std::string(kConnected)},
  };
  const auto core = engine(all_hosts());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string notices;
    auto payload = run(core, c.request, &notices);
    ASSERT_TRUE(payload.ok()) << payload.error().display();
    ASSERT_EQ(payload->batches.size(), 1u);
    // For the third case the deaths file is decoded under the name DOAC2019, as it was served.
    const auto expected = canonical(*core, c.request, c.bundled);
    ASSERT_NE(expected, nullptr);
    // The schema is checked on its own first so a mismatch prints the schema that came back.
    EXPECT_TRUE(payload->batches[0]->schema()->Equals(*expected->schema())) << payload->batches[0]->schema()->ToString();
    EXPECT_TRUE(payload->batches[0]->Equals(*expected));
    EXPECT_EQ(notices, c.notices);
  }
}

TEST_F(MirrorFallbackTest, AnotherDatasetsFileOnEveryMirrorEndsDegraded) {
  // Amapá 2019: admissions on the portal, births on the secondary server.
  std::string notices;
  // Amapá 2019 deaths exist on no mirror as deaths, and the primary lacks the file.
  auto payload = run(engine(all_hosts()), request_for("datasus.sim", "AP", 2019), &notices);
  ASSERT_FALSE(payload.ok()) << "another dataset's file was served as deaths";
  EXPECT_EQ(payload.error().kind(), ErrorKind::kDegradedSource);
  // The primary failure is what the error shows; both mirrors connected and were passed over.
  EXPECT_NE(payload.error().detail().find("SIZE /" + std::string(kSimDir) + "DOAP2019.dbc"), std::string::npos)
      << payload.error().detail();
  EXPECT_EQ(notices,
            mirror_notice(1, "datasus.sim", "https://datasus.saude.gov.br/transferencia-download-de-arquivos/" +
                                                std::string(kSimDir) + "DOAP2019.dbc") +
                std::string(kConnected) +
                mirror_notice(2, "datasus.sim", "ftp://ftp2.datasus.gov.br/" + std::string(kSimDir) + "DOAP2019.dbc") +
                std::string(kConnected));
}

TEST_F(MirrorFallbackTest, AStalledPrimaryIsWaitedForOnce) {
  constexpr auto kStall = 1500ms;
  // Accepts the primary's connection and never sends a greeting.
  testing::SilentServer stalled;
  auto hosts = all_hosts();
  hosts[std::string(kPrimaryHost)] = stalled.port();
  // The 1.5-second timeout applies to every server the routed transport reaches, the stalled
  // primary included.
  const auto core = engine(hosts, kStall);

  const auto started = std::chrono::steady_clock::now();
  const IngestionRequest request = request_for("datasus.sih", "AC", 2022, 3);
  auto payload = run(core, request);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(payload.ok()) << payload.error().display();
  EXPECT_TRUE(payload->batches[0]->Equals(*canonical(*core, request, "RDAC2203.dbc")));
  // One connection means the primary was not tried again after its timeout.
  EXPECT_EQ(stalled.connections(), 1) << "the primary was asked again after a mirror served the file";
  // At least one stall and less than two: the wait for the greeting happened once and the mirror
  // added little.
  EXPECT_GE(elapsed, kStall);
  EXPECT_LT(elapsed, 2 * kStall) << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                 << " ms";
}

TEST_F(MirrorFallbackTest, TheFinalErrorKeepsThePrimarysNotPublishedAnswer) {
  // A loopback port nothing listens on, standing for unreachable servers.
  const std::uint16_t nobody = testing::closed_loopback_port();
  const fs::path no_snapshots = *roots_ / "no_snapshots";
  struct Case {
    std::string name;
    std::uint16_t primary;
    std::uint16_t mirrors;
    bool snapshots;
    ErrorCause cause;
  };
  // Only the last case cannot reach the primary; in the others the empty primary refuses the file
  // with code 550, which the routed transport marks as not published.
  const Case cases[] = {
      {"published nowhere", primary_->port(), secondary_->port(), false, ErrorCause::kNotPublished},
      {"published nowhere, no snapshot stored", primary_->port(), secondary_->port(), true, ErrorCause::kNotPublished},
      {"not on the primary, mirrors unreachable", primary_->port(), nobody, false, ErrorCause::kNotPublished},
      // Only the primary server says what is published.
      {"primary unreachable, not on the mirrors", nobody, secondary_->port(), false, ErrorCause::kUnspecified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = engine({{std::string(kPrimaryHost), c.primary},
                        {std::string(kPortalHost), c.mirrors},
                        {std::string(kSecondaryHost), c.mirrors}});
    // São Paulo 2001 deaths are on no server.
    IngestionRequest request = request_for("datasus.sim", "SP", 2001);
    request.use_snapshots = c.snapshots;
    // The snapshot directory holds no snapshot, so the snapshot case still ends degraded.
    request.snapshot_dir = no_snapshots.string();
    auto payload = run(core, request);
    ASSERT_FALSE(payload.ok());
    EXPECT_EQ(payload.error().kind(), ErrorKind::kDegradedSource) << payload.error().display();
    // As numbers, so a failure shows which cause came back.
    EXPECT_EQ(static_cast<int>(payload.error().cause()), static_cast<int>(c.cause)) << payload.error().display();
  }
}

}  // namespace
}  // namespace vantora
