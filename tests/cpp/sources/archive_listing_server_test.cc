// Listings from a real FTP server (pyftpdlib on loopback) through the listing parser and
// the archive matcher: a DATASUS-like directory with split months, upper-case names and a
// sub-directory, listed with MLSD, LIST and NLST.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/infrastructure/transport/directory_listing.h"
#include "core/infrastructure/transport/ftp_protocol.h"
#include "core/sources/archive/resolution.h"
#include "tests/cpp/sources/archive_test_requests.h"
#include "tests/cpp/support/local_ftp_server.h"

namespace vantora::archive {
namespace {

namespace fs = std::filesystem;

// A blocking loopback connection with a read deadline, so that a broken server fails the
// test instead of hanging it.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval timeout{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }

  void send(std::string_view command) {
    const std::string line = std::string(command) + "\r\n";
    ASSERT_EQ(::send(fd_, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
  }

  // One control reply, read a byte at a time as the transport does.
  ftp::FtpReply reply() {
    ftp::ReplyAssembler assembler;
    std::uint8_t byte = 0;
    while (recv(fd_, &byte, 1, 0) == 1) {
      Result<ftp::ReplyAssembler::Progress> progress = assembler.push(byte);
      if (!progress.ok()) break;
      if (*progress == ftp::ReplyAssembler::Progress::kComplete) return assembler.take();
    }
    return assembler.take_at_end();
  }

  std::string read_to_end() {
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = recv(fd_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The text the server sends on the data connection for `command` ("LIST", "MLSD", "NLST").
std::string listing_from(std::uint16_t port, std::string_view command) {
  Connection control(port);
  EXPECT_TRUE(control.connected());
  EXPECT_EQ(control.reply().code, 220);
  control.send("USER anonymous");
  EXPECT_EQ(control.reply().code, 331);
  control.send("PASS vantora@example.org");
  EXPECT_EQ(control.reply().code, 230);
  control.send("PASV");
  const ftp::FtpReply passive = control.reply();
  Result<std::uint16_t> data_port = ftp::pasv_data_port(passive.text);
  EXPECT_TRUE(data_port.ok()) << passive.text;
  if (!data_port.ok()) return {};
  Connection data(*data_port);
  control.send(command);
  // 125 when the server saw the data connection before the command, 150 otherwise.
  const std::uint16_t opening = control.reply().code;
  EXPECT_TRUE(opening == 125 || opening == 150) << opening;
  std::string text = data.read_to_end();
  EXPECT_EQ(control.reply().code, 226);
  return text;
}

void write_file(const fs::path& path, std::size_t size, std::time_t modified) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  const auto since_epoch = std::chrono::seconds(modified);
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(since_epoch)));
}

class ArchiveListingServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("vantora-archive-listing-" + std::to_string(getpid())));
    fs::create_directories(*root_ / "Auxiliar");
    const std::time_t march_2020 = 1'584'316'800;  // 2020-03-16 00:00 UTC
    write_file(*root_ / "PASP2003a.dbc", 300, march_2020);
    write_file(*root_ / "PASP2003b.dbc", 200, march_2020);
    write_file(*root_ / "PAAC2003.dbc", 100, march_2020);
    write_file(*root_ / "DNAC2010.DBC", 55, march_2020);
    // Changed a moment ago: ls shows its time of day instead of its year.
    write_file(*root_ / "PASP2004.dbc", 10, std::time(nullptr) - 60);
    server_ = new vantora::testing::LocalFtpServer(*root_);
  }

  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(*root_);
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    if (server_->port() == 0) GTEST_SKIP() << "python3 with pyftpdlib is needed for the loopback server";
  }

  // The entries of the directory, listed with `command` and parsed in `format`.
  static std::vector<ftp::ListingEntry> entries(std::string_view command, ftp::ListingFormat format) {
    ftp::ListingOptions options;
    options.now = static_cast<std::int64_t>(std::time(nullptr));
    Result<ftp::DirectoryListing> listing = ftp::parse_listing(listing_from(server_->port(), command), format, options);
    EXPECT_TRUE(listing.ok());
    if (!listing.ok()) return {};
    EXPECT_EQ(listing->skipped_lines, 0u);
    return std::move(listing->entries);
  }

  static inline fs::path* root_ = nullptr;
  static inline vantora::testing::LocalFtpServer* server_ = nullptr;
};

const ftp::ListingEntry* named(const std::vector<ftp::ListingEntry>& entries, std::string_view name) {
  for (const ftp::ListingEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

TEST_F(ArchiveListingServer, EveryFormReadsEveryEntry) {
  struct Form {
    const char* command;
    ftp::ListingFormat format;
    bool has_facts;
  };
  const Form forms[] = {{"MLSD", ftp::ListingFormat::kMlsd, true},
                        {"LIST", ftp::ListingFormat::kList, true},
                        {"NLST", ftp::ListingFormat::kNlst, false}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.command);
    const std::vector<ftp::ListingEntry> listed = entries(form.command, form.format);
    ASSERT_EQ(listed.size(), 6u);
    const ftp::ListingEntry* split = named(listed, "PASP2003a.dbc");
    const ftp::ListingEntry* folder = named(listed, "Auxiliar");
    const ftp::ListingEntry* recent = named(listed, "PASP2004.dbc");
    ASSERT_NE(split, nullptr);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(folder->is_directory, form.has_facts);
    if (!form.has_facts) continue;
    EXPECT_EQ(split->size, 300u);
    // LIST shows whole days for old files (pyftpdlib sends times in UTC).
    ASSERT_TRUE(split->modified.has_value());
    EXPECT_EQ(*split->modified / 86'400, 1'584'316'800 / 86'400);
    // A recent file's date comes from its time of day and "now", to the minute.
    ASSERT_TRUE(recent->modified.has_value());
    EXPECT_LE(std::abs(*recent->modified - static_cast<std::int64_t>(std::time(nullptr))), 600);
  }
}

TEST_F(ArchiveListingServer, TheArchiveMatcherFindsSplitMonthsAndUpperCaseNames) {
  for (ftp::ListingFormat format : {ftp::ListingFormat::kMlsd, ftp::ListingFormat::kList}) {
    const std::vector<ftp::ListingEntry> listed =
        entries(format == ftp::ListingFormat::kMlsd ? "MLSD" : "LIST", format);
    const std::vector<WantedFile> sia = resolve_files(testing::checked({"datasus.siasus", {"SP", "AC"}, {2020}, {3}}));
    ASSERT_EQ(sia.size(), 2u);
    const std::vector<ftp::ListingEntry> sp = match_listing(sia[0].candidates.front(), listed);
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[0].name, "PASP2003a.dbc");
    EXPECT_EQ(sp[1].name, "PASP2003b.dbc");
    EXPECT_EQ(match_listing(sia[1].candidates.front(), listed).size(), 1u);

    const std::vector<WantedFile> sinasc = resolve_files(testing::checked({"datasus.sinasc", {"AC"}, {2010}}));
    const std::vector<ftp::ListingEntry> births = match_listing(sinasc.front().candidates.front(), listed);
    ASSERT_EQ(births.size(), 1u);
    EXPECT_EQ(births[0].name, "DNAC2010.DBC");
  }
}

}  // namespace
}  // namespace vantora::archive
