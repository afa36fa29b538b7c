// The engine's transport keeps directory listings: one engine lists a directory once
// within its keep time, whatever asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/pipeline/engine_core.h"
#include "tests/cpp/transport/fetch_support.h"
#include "tests/cpp/transport/scripted_ftp_server.h"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;

// Each case starts its own server and engine, lists "/Dados/" three times through the engine's
// transport, then counts the server's connections: with the default keep time the later two
// listings are answered without connecting again, so one connection; with a keep time of zero
// nothing is kept and each listing connects anew, so three.
TEST(EngineListingCache, AnEngineListsADirectoryOncePerKeepTime) {
  struct Case {
    const char* name;
    CachingListingTransport::Clock::duration keep_for;
    int connections;
  };
  const Case cases[] = {
      {"default keep time", CachingListingTransport::kDefaultKeepFor, 1},
      {"nothing kept", 0s, 3},
  };
  for (const Case& c : cases) {
    // The script plays out each connection: log in, refuse MLSD with code 500, answer LIST with
    // one entry, then hold the connection until the client closes it.
    ScriptedFtpServer server([](ScriptedPeer& peer) {
      peer.log_in();
      peer.refuse_listing("500 'MLSD': command not understood.\r\n");
      peer.list("03-15-22  10:15AM               296123 RDAC2203.dbc\r\n");
      peer.wait_for_close();
    });
    EngineOptions options{testing::config_for(server.port())};
    options.listing_keep_for = c.keep_for;
    auto core = make_engine_core(options);
    for (int i = 0; i < 3; ++i) {
      Result<std::vector<ftp::ListingEntry>> listed = testing::list_now(*core->ports.transport, "/Dados/");
      ASSERT_TRUE(listed.ok()) << c.name << ": " << listed.error().display();
      EXPECT_EQ(listed->size(), 1u) << c.name;
    }
    // The connection count is what tells a kept listing from a fresh one, since every listing
    // returns the same single entry.
    EXPECT_EQ(server.connections(), c.connections) << c.name;
  }
}

}  // namespace
}  // namespace vantora
