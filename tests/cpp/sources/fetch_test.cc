// Adapters fetching through the engine's FTP transport from a real FTP server
// (pyftpdlib, tests/servers/ftp_server.py) that holds local copies of the publishers'
// files under their real paths.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/infrastructure/transport/ftp_transport.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"
#include "tests/cpp/support/local_ftp_server.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Creates the parent directories first so the nested publisher paths exist under the temporary
// root, then writes the bytes in binary mode so the .dbc contents reach the FTP server unchanged.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One temporary tree and one FTP server serve the whole suite. They are held in static pointers
// because the suite-level set-up and tear-down hooks are static and run once for all tests.
class SourceFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps two concurrent runs of this binary from sharing,
    // or removing, each other's tree.
    root_ = new fs::path(fs::temp_directory_path() / ("vantora_sources_ftp_" + std::to_string(getpid())));
    const auto dbc = testing::test_data_file("RDAC2203.dbc");
    const fs::path sih = *root_ / "dissemin/publicos/SIHSUS/200801_/Dados";
    write_file(sih / "RDAC2203.dbc", dbc);
    // Only the first 600 bytes of the real file are written. Its download succeeds but decoding
    // fails, which is what month 4 of SihErrorsKeepTheirKindAndMessage relies on.
    write_file(sih / "RDAC2204.dbc", std::vector<std::uint8_t>(dbc.begin(), dbc.begin() + 600));
    write_file(*root_ / "dissemin/publicos/SIASUS/200801_/Dados/BIRR0812.dbc", testing::test_data_file("BIRR0812.dbc"));
    // These POF and PRODES files only need to exist on the server. Their sources refuse before
    // downloading, so their few bytes are never read.
    write_file(*root_ / "Orcamentos_Familiares/POF_2018/Microdados/dados.zip", {'P', 'K', 3, 4});
    write_file(*root_ / "download/dataset/prodes-legal-amz/yearly/deforestation_2022.parquet", {'P', 'A', 'R', '1'});
    // The server is started last, so it serves the tree only after every file is in place.
    start_server();
  }

  // The server object is destroyed before the tree it serves is removed.
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*root_);
    delete root_;
  }

  // This is a separate void function because ASSERT_* macros return from the enclosing function
  // and can only be used in one returning void. A port of 0 means the server did not start.
  static void start_server() {
    server_ = new testing::LocalFtpServer(*root_);
    port_ = server_->port();
    ASSERT_NE(port_, 0) << "the FTP server did not start (is pyftpdlib installed?)";
  }

  // Fresh ports are built for each fetch, pointing the transport at the loopback server's port.
  // The DbcDecompressor is what lets the downloaded .dbc files be decoded.
  static EnginePorts ports() {
    EnginePorts ports;
    ports.transport = std::make_shared<testing::LoopbackTransport>(FtpConfig{"127.0.0.1", 10s, 0, port_});
    ports.decompressor = std::make_shared<DbcDecompressor>();
    return ports;
  }

  static Result<Batches> fetch(const SourcePtr& source, FetchParams params) {
    return testing::run_to_completion(source->fetch(std::move(params), ports()));
  }

  // The month alone picks the file under the AC/2022 path. Month 3 gives RDAC2203.dbc (the full
  // file), month 4 gives RDAC2204.dbc (the truncated one), and month 5 gives RDAC2205.dbc, which
  // is absent.
  static FetchParams sih_params(std::uint8_t month) {
    FetchParams params;
    params.jurisdiction = "AC";
    params.year = 2022;
    params.month = month;
    return params;
  }

  static inline fs::path* root_ = nullptr;
  static inline testing::LocalFtpServer* server_ = nullptr;
  static inline std::uint16_t port_ = 0;
};

// Comparing against normalise_download on the local copy of the same file shows the FTP path adds
// nothing and loses nothing: both must give the same 4185-row batch.
TEST_F(SourceFetchTest, SihFileIsDownloadedDecodedAndMapped) {
  auto source = make_sih_source();
  auto batches = fetch(source, sih_params(3));
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ(batches->front()->num_rows(), 4185);

  // The same batch as the steps after the download give on the file's own bytes.
  auto local = std::dynamic_pointer_cast<const MappedSource>(source)->normalise_download(
      testing::test_data_file("RDAC2203.dbc"), ports());
  // normalise_download is given the same ports as the fetch, so only the download step differs
  // between the two results.
  ASSERT_TRUE(local.ok());
  EXPECT_TRUE(batches->front()->Equals(*local->front()));
}

// BPA-I files have no record number: the ids a fetch generates carry the downloaded file's
// name, so they do not repeat those of another month or state.
TEST_F(SourceFetchTest, GeneratedIdsCarryTheDownloadedFileName) {
  FetchParams params;
  params.jurisdiction = "RR";
  params.year = 2008;
  params.month = 12;
  params.extra_filters = {{"sub_system", "BI"}};
  auto batches = fetch(make_siasus_source(), params);
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  // The static_cast assumes the record_id column is a string array; it performs no check.
  const auto& ids = static_cast<const arrow::StringArray&>(*batches->front()->GetColumnByName("record_id"));
  ASSERT_EQ(ids.length(), 4062);
  // Ids follow AMB_<downloaded file stem>_<row index>, so 4062 rows run from AMB_BIRR0812_0 to
  // AMB_BIRR0812_4061.
  EXPECT_EQ(ids.GetView(0), "AMB_BIRR0812_0");
  EXPECT_EQ(ids.GetView(4061), "AMB_BIRR0812_4061");
}

TEST_F(SourceFetchTest, SihErrorsKeepTheirKindAndMessage) {
  // The truncated 600-byte file is downloaded in full, and the failure surfaces with the
  // decompression kind rather than a transport kind.
  auto truncated = fetch(make_sih_source(), sih_params(4));
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().kind(), ErrorKind::kDecompression) << truncated.error().display();

  auto missing = fetch(make_sih_source(), sih_params(5));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::kTransportClient);
  // The absent file is detected when the server answers the SIZE command with 550. The detail
  // keeps the full remote path, and the cause is classified as not published.
  EXPECT_NE(missing.error().detail().find("SIZE /dissemin/publicos/SIHSUS/200801_/Dados/RDAC2205.dbc (código 550)"),
            std::string::npos)
      << missing.error().display();
  EXPECT_EQ(missing.error().cause(), ErrorCause::kNotPublished);
}

// The server publishes these sources' files, yet the sources refuse: they say they are
// not served yet rather than handing back a download they cannot read.
TEST_F(SourceFetchTest, SourcesNotAvailableYetRefuseBeforeDownloading) {
  // Each case pairs a source with the year to ask for and the exact message its refusal must
  // display.
  struct Case {
    SourcePtr source;
    std::uint16_t year;
    std::string message;
  };
  const Case cases[] = {
      {make_pof_source(), 2018,
       "Erro de validação ou esquema: A fonte 'ibge.pof' ainda não está disponível nesta versão do motor"},
      {make_prodes_source(), 2022,
       "Erro de validação ou esquema: A fonte 'environmental.prodes' ainda não está disponível nesta versão do motor"},
  };
  for (const auto& c : cases) {
    // Only the year is set. The refusal comes as a validation error even though the server holds
    // each file at the path these sources would use.
    FetchParams params;
    params.year = c.year;
    auto batches = fetch(c.source, params);
    ASSERT_FALSE(batches.ok()) << c.source->metadata().id;
    EXPECT_EQ(batches.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(batches.error().display(), c.message);
    // is_available must agree with the refusal, so callers can learn the source is unavailable
    // without attempting a fetch.
    EXPECT_FALSE(is_available(*c.source));
  }
}

}  // namespace
}  // namespace vantora
