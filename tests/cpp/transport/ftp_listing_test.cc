// Directory listings over FTP: a real server that answers MLSD, and scripted servers for
// the ones that lack it (DATASUS answers LIST in the DOS form), refuse, stall or flood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/infrastructure/transport/ftp_transport.h"
#include "tests/cpp/support/local_ftp_server.h"
#include "tests/cpp/transport/fetch_support.h"
#include "tests/cpp/transport/scripted_ftp_server.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;

// Lines in the DOS form: MM-DD-YY date, 12-hour time, then a size or <DIR>, then the name.
constexpr char kDosListing[] =
    "03-15-22  10:15AM               296123 RDAC2203.dbc\r\n"
    "07-02-19  03:41PM       <DIR>          Auxiliar\r\n"
    "11-30-23  11:02PM                 4711 RDSP2311.dbc\r\n";

// Returns a pointer into entries, valid while the vector lives, or nullptr when no entry has that
// name.
const ftp::ListingEntry* find(const std::vector<ftp::ListingEntry>& entries, std::string_view name) {
  auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

std::vector<std::string> names_of(const std::vector<ftp::ListingEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// The commands the client sent, as the server logged them, from the first PASV on.
std::vector<std::string> commands_after_login(const ScriptedFtpServer& server) {
  std::vector<std::string> lines = server.lines();
  // Without a PASV in the log, find gives end and the result is empty.
  auto pasv = std::find(lines.begin(), lines.end(), "PASV\r\n");
  return {pasv, lines.end()};
}

TEST(FtpListing, RealServerAnswersMlsd) {
  // The process id keeps parallel runs from sharing a directory.
  const fs::path root = fs::temp_directory_path() / ("vantora_listing_" + std::to_string(getpid()));
  fs::create_directories(root / "SIHSUS" / "200801_" / "Dados");
  // 1234 bytes, so the listed size can be checked exactly; the second file is one byte.
  std::ofstream(root / "SIHSUS" / "200801_" / "Dados" / "RDAC2203.dbc") << std::string(1234, 'x');
  std::ofstream(root / "SIHSUS" / "200801_" / "Dados" / "RDSP2203.dbc") << "y";
  {
    // The server lives in its own scope, so it stops before the directory is removed.
    testing::LocalFtpServer server(root);
    ASSERT_NE(server.port(), 0) << "the FTP server did not start (is pyftpdlib installed?)";
    const FtpConfig config = testing::config_for(server.port(), 5s);
    const std::string host = "ftp://127.0.0.1";
    for (const std::string& location : {std::string("/SIHSUS/200801_/Dados/"), host + "/SIHSUS/200801_/Dados/"}) {
      Result<std::vector<ftp::ListingEntry>> listed = testing::list_now(config, location);
      ASSERT_TRUE(listed.ok()) << location << ": " << listed.error().display();
      ASSERT_EQ(listed->size(), 2u) << location;
      const ftp::ListingEntry* file = find(*listed, "RDAC2203.dbc");
      ASSERT_NE(file, nullptr);
      EXPECT_FALSE(file->is_directory);
      EXPECT_EQ(file->size, 1234u);
      // MLSD gives the time to the second; the file was written a moment ago.
      ASSERT_TRUE(file->modified.has_value());
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
      EXPECT_LE(std::abs(*file->modified - now), 300);
    }
    // Listing the parent shows a subdirectory as a single entry marked as a directory.
    Result<std::vector<ftp::ListingEntry>> parent = testing::list_now(config, "/SIHSUS/200801_/");
    ASSERT_TRUE(parent.ok()) << parent.error().display();
    ASSERT_EQ(parent->size(), 1u);
    EXPECT_EQ((*parent)[0].name, "Dados");
    EXPECT_TRUE((*parent)[0].is_directory);

    // A directory that does not exist fails as not published rather than as an empty listing.
    Result<std::vector<ftp::ListingEntry>> missing = testing::list_now(config, "/SIHSUS/nao_existe/");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().cause(), ErrorCause::kNotPublished) << missing.error().display();
  }
  fs::remove_all(root);
}

TEST(FtpListing, ServerWithoutMlsdAnswersListInDosForm) {
  // The script follows what the client must send: MLSD is refused with 500, then LIST is answered
  // with the DOS listing.
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.log_in();
    peer.refuse_listing("500 'MLSD': command not understood.\r\n");
    peer.list(kDosListing);
    peer.wait_for_close();
  });
  Result<std::vector<ftp::ListingEntry>> listed =
      testing::list_now(testing::config_for(server.port()), "/dissemin/publicos/SIHSUS/200801_/Dados/");
  ASSERT_TRUE(listed.ok()) << listed.error().display();
  // Entries keep the server's order, and the <DIR> line is kept as a directory entry.
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"RDAC2203.dbc", "Auxiliar", "RDSP2311.dbc"}));
  EXPECT_EQ((*listed)[0].size, 296123u);
  EXPECT_FALSE((*listed)[0].is_directory);
  EXPECT_TRUE((*listed)[1].is_directory);
  // 2022-03-15 10:15 taken as UTC.
  EXPECT_EQ((*listed)[0].modified, 1647339300);
  // Each listing command gets its own PASV, MLSD first, then LIST on the same path.
  EXPECT_EQ(commands_after_login(server),
            (std::vector<std::string>{"PASV\r\n", "MLSD /dissemin/publicos/SIHSUS/200801_/Dados/\r\n", "PASV\r\n",
                                      "LIST /dissemin/publicos/SIHSUS/200801_/Dados/\r\n"}));
}

TEST(FtpListing, ServerWithOnlyNlstGivesNames) {
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.log_in();
    // 502 to MLSD and 504 to LIST both count as a lacking command, so the client falls back to
    // NLST and gets names only.
    peer.refuse_listing("502 Comando não implementado.\r\n");
    peer.refuse_listing("504 Comando não implementado para esse parâmetro.\r\n");
    peer.list("RDAC2203.dbc\r\nRDSP2311.dbc\r\n");
    peer.wait_for_close();
  });
  Result<std::vector<ftp::ListingEntry>> listed = testing::list_now(testing::config_for(server.port()), "/Dados/");
  ASSERT_TRUE(listed.ok()) << listed.error().display();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"RDAC2203.dbc", "RDSP2311.dbc"}));
  EXPECT_EQ(commands_after_login(server), (std::vector<std::string>{"PASV\r\n", "MLSD /Dados/\r\n", "PASV\r\n",
                                                                    "LIST /Dados/\r\n", "PASV\r\n",
                                                                    "NLST /Dados/\r\n"}));
}

// Refusals of the listing commands: which ones end the call, what they say, whether it
// is retried.
TEST(FtpListing, RefusalsTable) {
  // connections counts the server's sessions with one retry allowed: 1 means the call ended
  // without retrying, 2 means it was retried once.
  struct Case {
    const char* name;
    std::vector<const char*> replies;  // to MLSD, LIST, NLST in turn
    const char* detail;
    ErrorCause cause;
    int connections;  // with 1 retry allowed
  };
  // 550 ends the call at once as not published, whichever command gets it; 500, 501 and 502 move
  // on to the next command; 425 is no lacking command, so it ends the attempt unclassified and is
  // retried, as is running out of commands.
  const Case cases[] = {
      {"550 on the directory is not published", {"550 No such directory.\r\n"},
       "Servidor FTP rejeitou comando MLSD /Dados/ (código 550): 550 No such directory.\r\n",
       ErrorCause::kNotPublished, 1},
      {"550 after a missing MLSD", {"500 ?\r\n", "550 Nope.\r\n"},
       "Servidor FTP rejeitou comando LIST /Dados/ (código 550): 550 Nope.\r\n", ErrorCause::kNotPublished, 1},
      {"501 to MLSD, then 550 to LIST (pyftpdlib, missing directory)", {"501 No dir.\r\n", "550 No.\r\n"},
       "Servidor FTP rejeitou comando LIST /Dados/ (código 550): 550 No.\r\n", ErrorCause::kNotPublished, 1},
      {"every command lacking", {"502 a\r\n", "502 b\r\n", "502 c\r\n"},
       "Servidor FTP rejeitou comando NLST /Dados/ (código 502): 502 c\r\n", ErrorCause::kUnspecified, 2},
      {"a refusal that is not a missing command", {"425 Can't open data connection.\r\n"},
       "Servidor FTP rejeitou comando MLSD /Dados/ (código 425): 425 Can't open data connection.\r\n",
       ErrorCause::kUnspecified, 2},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server([&](ScriptedPeer& peer) {
      peer.log_in();
      for (const char* reply : c.replies) peer.refuse_listing(reply);
      peer.wait_for_close();
    });
    Result<std::vector<ftp::ListingEntry>> listed =
        testing::list_now(testing::config_for(server.port(), 2s, 1), "ftp://127.0.0.1/Dados/");
    ASSERT_FALSE(listed.ok()) << c.name;
    EXPECT_EQ(listed.error().display(), testing::after_one_attempt(c.detail)) << c.name;
    EXPECT_EQ(listed.error().cause(), c.cause) << c.name;
    EXPECT_EQ(server.connections(), c.connections) << c.name;
  }
}

TEST(FtpListing, ListingPastTheCapsIsRefusedWithTheParsersError) {
  std::string many;
  // 50 lines of 35 bytes each, 1750 bytes in all.
  for (int i = 0; i < 50; ++i) many += "03-15-22  10:15AM  100 RD" + std::to_string(1000 + i) + ".dbc\r\n";
  struct Case {
    const char* name;
    ftp::ListingLimits limits;
    std::string detail;
  };
  const Case cases[] = {
      {"entries", {1 << 20, 10}, ftp::listing_too_many_entries_message(10)},
      {"bytes", {512, 1000}, ftp::listing_too_large_message(512)},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server([&](ScriptedPeer& peer) {
      peer.log_in();
      peer.refuse_listing("502 no\r\n");
      peer.list(many);
      peer.wait_for_close();
    });
    FtpConfig config = testing::config_for(server.port());
    config.listing_limits = c.limits;
    Result<std::vector<ftp::ListingEntry>> listed = testing::list_now(config, "/Dados/");
    ASSERT_FALSE(listed.ok()) << c.name;
    // Checked by containment, since the parser's message sits inside a longer display.
    EXPECT_NE(listed.error().display().find(c.detail), std::string::npos) << c.name << ": " << listed.error().display();
  }
}

TEST(FtpListing, EndlessListingStopsAtTheByteCap) {
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.log_in();
    peer.passive();
    // 64 MiB streamed as the reply to the first listing command, with no refusal first.
    peer.stream("150 Aqui vai.\r\n", std::size_t{64} << 20, 64 * 1024);
    peer.wait_for_close();
  });
  FtpConfig config = testing::config_for(server.port());
  config.listing_limits.max_bytes = 1 << 20;
  Result<std::vector<ftp::ListingEntry>> listed = testing::list_now(config, "/Dados/");
  ASSERT_FALSE(listed.ok());
  // The whole display is one attempt's error, so the call stopped at the 1 MiB cap and did not
  // retry or read the rest.
  EXPECT_EQ(listed.error().display(), testing::after_one_attempt(ftp::listing_too_large_message(1 << 20)));
}

TEST(FtpListing, StallMidListingEndsAtTheSilenceLimit) {
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.log_in();
    peer.refuse_listing("500 no\r\n");
    peer.passive();
    // The data socket is kept open after one line, so the listing never ends and the client must
    // give up on silence.
    asio::ip::tcp::socket data = peer.start_transfer("03-15-22  10:15AM  100 RDAC2203.dbc\r\n");
    ScriptedPeer::wait_for_close(data);
    peer.wait_for_close();
  });
  const auto started = std::chrono::steady_clock::now();
  Result<std::vector<ftp::ListingEntry>> listed =
      testing::list_now(testing::config_for(server.port(), 400ms), "/Dados/");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(listed.ok());
  // A stall in the middle of a listing is reported with the same display as a connection timeout.
  EXPECT_EQ(listed.error().display(), testing::timeout_display(server.port()));
  // The 5 s bound shows the 400 ms silence limit, not something slower, ended the call.
  EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace vantora
