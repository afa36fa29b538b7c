// Adapters fetching through the engine's FTP transport from a real FTP server
// (pyftpdlib, tests/servers/ftp_server.py) that holds local copies of the publishers'
// files under their real paths.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/infrastructure/transport/ftp_transport.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Sends every location to the local server: the scheme and host are dropped, the path
// kept, so the FTP transport downloads it from its configured host.
class LocalServerTransport final : public Transport {
 public:
  explicit LocalServerTransport(FtpConfig config) : ftp_(std::move(config)) {}

  asio::awaitable<Result<Bytes>> fetch(std::string location) override {
    if (auto scheme = location.find("://"); scheme != std::string::npos) {
      location.erase(0, location.find('/', scheme + 3));
    }
    co_return co_await ftp_.fetch(std::move(location));
  }

 private:
  FtpTransport ftp_;
};

class SourceFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("vantora_sources_ftp_" + std::to_string(getpid())));
    const auto dbc = read_file(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc");
    const fs::path sih = *root_ / "dissemin/publicos/SIHSUS/200801_/Dados";
    write_file(sih / "RDAC2203.dbc", dbc);
    write_file(sih / "RDAC2204.dbc", std::vector<std::uint8_t>(dbc.begin(), dbc.begin() + 600));
    write_file(*root_ / "Orcamentos_Familiares/POF_2018/Microdados/dados.zip", {'P', 'K', 3, 4});
    write_file(*root_ / "download/dataset/prodes-legal-amz/yearly/deforestation_2022.parquet", {'P', 'A', 'R', '1'});
    write_file(*root_ / "v2/measurements?country=BRA&year=2023", {'{', '}'});
    start_server();
  }

  static void TearDownTestSuite() {
    if (server_pid_ > 0) {
      close(server_stdin_);
      kill(server_pid_, SIGTERM);
      waitpid(server_pid_, nullptr, 0);
    }
    fs::remove_all(*root_);
    delete root_;
  }

  // The server prints its port and stops when its standard input closes.
  static void start_server() {
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const std::string script = std::string(VANTORA_SOURCE_DIR) + "/tests/servers/ftp_server.py";
    const std::string root = root_->string();
    server_pid_ = fork();
    ASSERT_GE(server_pid_, 0);
    if (server_pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      close(to_child[1]);
      close(from_child[0]);
      execlp("python3", "python3", script.c_str(), root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    server_stdin_ = to_child[1];
    FILE* out = fdopen(from_child[0], "r");
    ASSERT_NE(out, nullptr);
    unsigned port = 0;
    ASSERT_EQ(fscanf(out, "%u", &port), 1) << "the FTP server did not start (is pyftpdlib installed?)";
    fclose(out);
    port_ = static_cast<std::uint16_t>(port);
  }

  static EnginePorts ports() {
    EnginePorts ports;
    ports.transport = std::make_shared<LocalServerTransport>(FtpConfig{"127.0.0.1", 10s, 0, port_});
    ports.decompressor = std::make_shared<DbcDecompressor>();
    return ports;
  }

  static Result<Batches> fetch(const SourcePtr& source, FetchParams params) {
    return testing::run_to_completion(source->fetch(std::move(params), ports()));
  }

  static FetchParams sih_params(std::uint8_t month) {
    FetchParams params;
    params.jurisdiction = "AC";
    params.year = 2022;
    params.month = month;
    return params;
  }

  static inline fs::path* root_ = nullptr;
  static inline pid_t server_pid_ = -1;
  static inline int server_stdin_ = -1;
  static inline std::uint16_t port_ = 0;
};

TEST_F(SourceFetchTest, SihFileIsDownloadedDecodedAndMapped) {
  auto source = make_sih_source();
  auto batches = fetch(source, sih_params(3));
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ(batches->front()->num_rows(), 4185);

  // The same batch as the steps after the download give on the file's own bytes.
  auto local = std::dynamic_pointer_cast<const MappedSource>(source)->normalise_download(
      read_file(fs::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc"), ports());
  ASSERT_TRUE(local.ok());
  EXPECT_TRUE(batches->front()->Equals(*local->front()));
}

TEST_F(SourceFetchTest, SihErrorsKeepTheirKindAndMessage) {
  auto truncated = fetch(make_sih_source(), sih_params(4));
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().kind(), ErrorKind::kDecompression) << truncated.error().display();

  auto missing = fetch(make_sih_source(), sih_params(5));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::kTransportClient);
  EXPECT_NE(missing.error().detail().find("RETR /dissemin/publicos/SIHSUS/200801_/Dados/RDAC2205.dbc"),
            std::string::npos)
      << missing.error().display();
}

TEST_F(SourceFetchTest, DownloadOnlySourcesYieldTheirSchemaWithoutRows) {
  struct Case {
    SourcePtr source;
    std::uint16_t year;
  };
  for (const auto& c : {Case{make_pof_source(), 2018}, Case{make_prodes_source(), 2022},
                        Case{make_openaq_source(), 2023}}) {
    FetchParams params;
    params.year = c.year;
    auto batches = fetch(c.source, params);
    ASSERT_TRUE(batches.ok()) << c.source->metadata().id << ": " << batches.error().display();
    ASSERT_EQ(batches->size(), 1u);
    EXPECT_EQ(batches->front()->num_rows(), 0);
    EXPECT_TRUE(batches->front()->schema()->Equals(*c.source->schema()));
  }
  FetchParams absent;
  absent.year = 2019;
  auto missing = fetch(make_pof_source(), absent);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::kTransportClient);
}

}  // namespace
}  // namespace vantora
