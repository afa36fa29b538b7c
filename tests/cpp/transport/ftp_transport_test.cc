/*
 * Runs FtpTransport against ScriptedFtpServer, where each test scripts the server side of the
 * control dialogue through a ScriptedPeer. It checks the commands the client sends, the exact
 * error text for each failure, the deadline and silence limits, retries with their pauses,
 * cancellation, and the refusal of locations carrying control bytes. The expected dialogue is
 * greeting, USER, PASS when asked, TYPE I, SIZE, PASV, RETR, the data transfer, then a final
 * reply. fetch_now runs one fetch to completion, and after_one_attempt and timeout_display build
 * the expected display texts. server.lines(), connections(), accepted() and marks() let tests
 * count and time what the client did.
 */
#include "core/infrastructure/transport/ftp_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "tests/cpp/transport/fetch_support.h"
#include "tests/cpp/transport/scripted_ftp_server.h"

namespace vantora {
namespace {

using namespace std::chrono_literals;
using testing::after_one_attempt;
using testing::config_for;
using testing::fetch_now;
using testing::kPrefix;
using testing::ScriptedFtpServer;
using testing::text_of;
using testing::timeout_display;
using testing::Clock;
using testing::ScriptedPeer;
using testing::tcp;

// "conteúdo do arquivo" is 20 bytes, with ú taking two, which matches "213 20". The fetch succeeds
// although the PASV pieces name another address, so the data connection does not depend on that
// address.
TEST(FtpTransportTest, DownloadsThroughTheWholeDialogue) {
  // Multi-line greeting, USER answered 230 (no PASS), a PASV reply announcing
  // another address and holding a piece that is not a number.
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.send("220-Bem-vindo ao servidor\r\n220-de teste\r\n220 pronto\r\n");
    peer.read_line();
    peer.send("230 Usuário anônimo aceito.\r\n");
    peer.read_line();
    peer.send("200 Tipo I.\r\n");
    peer.read_line();
    peer.send("213 20\r\n");
    peer.passive("10, 0, x, 0, 1");
    peer.serve("conteúdo do arquivo");
  });
  Result<Bytes> bytes = fetch_now(config_for(server.port()), "/dissemin/publicos/RDAC2203.dbc");
  ASSERT_TRUE(bytes.ok()) << bytes.error().display();
  EXPECT_EQ(text_of(*bytes), "conteúdo do arquivo");
  const std::vector<std::string> expected = {"USER anonymous\r\n", "TYPE I\r\n",
                                             "SIZE /dissemin/publicos/RDAC2203.dbc\r\n", "PASV\r\n",
                                             "RETR /dissemin/publicos/RDAC2203.dbc\r\n"};
  // lines() records every line the client sent, CR LF included. PASS is absent because USER was
  // answered with 230.
  EXPECT_EQ(server.lines(), expected);
}

TEST(FtpTransportTest, SendsTheExactCommandsForEachLocationForm) {
  struct Case {
    std::string location;
    std::string config_host;
    // The name sent after SIZE and RETR.
    std::string file;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/a/b.dbc", "host.invalid", "/a/b.dbc"},
      {"ftp://localhost/a/b.dbc", "host.invalid", "/a/b.dbc"},
      {"/a/b.dbc", "127.0.0.1", "/a/b.dbc"},
      {"//a/b.dbc", "127.0.0.1", "/a/b.dbc"},
      {"b.dbc", "127.0.0.1", "/b.dbc"},
      {"", "127.0.0.1", "/"},
  };
  for (const Case& c : cases) {
    // A fresh server for each case, so lines() holds only that case's dialogue.
    ScriptedFtpServer server([](ScriptedPeer& peer) {
      peer.login();
      peer.passive();
      peer.serve("x");
    });
    FtpConfig config = config_for(server.port());
    config.host = c.config_host;
    Result<Bytes> bytes = fetch_now(config, c.location);
    ASSERT_TRUE(bytes.ok()) << c.location << ": " << bytes.error().display();
    const std::vector<std::string> expected = {"USER anonymous\r\n", "PASS vantora@vantora.invalid\r\n",
                                               "TYPE I\r\n",          "SIZE " + c.file + "\r\n",
                                               "PASV\r\n",              "RETR " + c.file + "\r\n"};
    EXPECT_EQ(server.lines(), expected) << c.location;
  }
}

// Every detail is wrapped by after_one_attempt. When the server closes before answering a step,
// the message shows code 0 with empty text, from an empty buffer.
TEST(FtpTransportTest, EveryDialogueFailureHasItsMessage) {
  struct Case {
    const char* name;
    ScriptedFtpServer::Script script;
    std::string detail;
  };
  // 70 KiB with no line end, so the 65536-byte line limit trips while the greeting is being read.
  const std::string long_line(70 * 1024, 'x');
  const std::string many_lines = [] {
    std::string text;
    while (text.size() <= 1024 * 1024) text += "220-" + std::string(1000, 'y') + "\r\n";
    return text;
  }();
  const Case cases[] = {
      {"greeting refused", [](ScriptedPeer& p) { p.send("421 Ocupado.\r\n"); },
       "Servidor FTP rejeitou conexão com código 421: 421 Ocupado.\r\n"},
      {"closed without greeting", [](ScriptedPeer&) {}, "Servidor FTP rejeitou conexão com código 0: "},
      {"USER refused",
       [](ScriptedPeer& p) {
         p.send("220 ok\r\n");
         p.read_line();
         p.send("530 Anônimo não.\r\n");
       },
       "Falha na autenticação FTP (USER) código 530: 530 Anônimo não.\r\n"},
      {"closed without USER reply",
       [](ScriptedPeer& p) {
         p.send("220 ok\r\n");
         p.read_line();
       },
       "Falha na autenticação FTP (USER) código 0: "},
      {"PASS refused",
       [](ScriptedPeer& p) {
         p.send("220 ok\r\n");
         p.read_line();
         p.send("331 Senha.\r\n");
         p.read_line();
         p.send("530 Login incorrect.\r\n");
       },
       "Falha na autenticação FTP (PASS) código 530: 530 Login incorrect.\r\n"},
      {"TYPE I refused",
       [](ScriptedPeer& p) {
         p.send("220 ok\r\n");
         p.read_line();
         p.send("230 ok\r\n");
         p.read_line();
         p.send("504 Tipo não suportado.\r\n");
       },
       "Falha ao definir modo binário (TYPE I) código 504: 504 Tipo não suportado.\r\n"},
      {"PASV refused",
       [](ScriptedPeer& p) {
         p.login();
         p.read_line();
         p.send("502 Sem modo passivo.\r\n");
       },
       "Servidor FTP não aceitou comando PASV (código 502): 502 Sem modo passivo.\r\n"},
      {"PASV without parentheses",
       [](ScriptedPeer& p) {
         p.login();
         p.read_line();
         p.send("227 Entering Passive Mode 127,0,0,1,4,1\r\n");
       },
       "Resposta PASV malformada (sem parênteses): 227 Entering Passive Mode 127,0,0,1,4,1\r\n"},
      {"PASV without closing parenthesis",
       [](ScriptedPeer& p) {
         p.login();
         p.read_line();
         p.send("227 Entering Passive Mode (127,0,0,1,4,1\r\n");
       },
       "Resposta PASV malformada (sem fecha parêntese): 227 Entering Passive Mode (127,0,0,1,4,1\r\n"},
      {"PASV with five numbers",
       [](ScriptedPeer& p) {
         p.login();
         p.read_line();
         p.send("227 Entering Passive Mode (127,0,x,0,1,4)\r\n");
       },
       "Resposta PASV contém menos de 6 números: 227 Entering Passive Mode (127,0,x,0,1,4)\r\n"},
      {"RETR refused",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.read_line();
         p.send("550 Arquivo inexistente.\r\n");
       },
       "Servidor FTP rejeitou comando RETR /dir/RDSP2403.dbc (código 550): 550 Arquivo inexistente.\r\n"},
      {"transfer not completed",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         // Closing the data socket after "parcial" and then replying 451 makes the fetch fail even
         // though data arrived.
         p.start_transfer("parcial").close();
         p.send("451 Falha local.\r\n");
       },
       "Transferência FTP não finalizou com sucesso (código 451): 451 Falha local.\r\n"},
      {"closed without final reply",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.start_transfer("");
       },
       "Transferência FTP não finalizou com sucesso (código 0): "},
      {"control connection reset",
       [](ScriptedPeer& p) {
         p.send("220 ok\r\n");
         p.read_line();
         // A reset, unlike a plain close, surfaces as a read error instead of a code-0 reply.
         p.reset();
       },
       "Erro ao ler canal de controle FTP: Connection reset by peer"},
      {"data connection reset",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         // The control connection stays open while the data socket is reset mid-way through 100000
         // bytes, so the error comes from the data side.
         tcp::socket data = p.start_transfer(std::string(100000, 'd'));
         ScriptedPeer::reset(data);
         p.wait_for_close();
       },
       "Erro durante download de dados FTP: Connection reset by peer"},
      {"reply line too long", [&](ScriptedPeer& p) { p.send(long_line); p.wait_for_close(); },
       "Linha de resposta do servidor FTP excede o limite de 65536 bytes"},
      {"reply too long", [&](ScriptedPeer& p) { p.send(many_lines); p.wait_for_close(); },
       "Resposta do servidor FTP excede o limite de 1048576 bytes"},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server(c.script);
    // The same location is used for every row, which is why the RETR row names /dir/RDSP2403.dbc.
    Result<Bytes> bytes = fetch_now(config_for(server.port()), "ftp://127.0.0.1/dir/RDSP2403.dbc");
    ASSERT_FALSE(bytes.ok()) << c.name;
    // Socket errors and refused replies alike are of kind kTransportClient.
    EXPECT_EQ(bytes.error().kind(), ErrorKind::kTransportClient) << c.name;
    EXPECT_EQ(bytes.error().display(), after_one_attempt(c.detail)) << c.name;
  }
}

TEST(FtpTransportTest, ConnectionFailuresNameTheAddress) {
  std::uint16_t closed_port = 0;
  {
    asio::io_context io;
    // Binding to port 0 picks a free port, and the acceptor closes at the end of the block,
    // leaving a port with nothing listening on it.
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    closed_port = probe.local_endpoint().port();
  }
  const std::string refused = ": Connection refused";
  Result<Bytes> control = fetch_now(config_for(closed_port), "/a.dbc");
  ASSERT_FALSE(control.ok());
  EXPECT_EQ(control.error().display(),
            after_one_attempt("Falha ao conectar canal de controle 127.0.0.1:" + std::to_string(closed_port) +
                              refused));

  ScriptedFtpServer server([&](ScriptedPeer& p) {
    p.login();
    p.read_line();
    // The port is encoded as high byte and low byte, as in a PASV reply: port 40000 becomes
    // 156,64, since 156·256 + 64 = 40000.
    p.send("227 Entering Passive Mode (127,0,0,1," + std::to_string(closed_port >> 8) + "," +
           std::to_string(closed_port & 0xFF) + ")\r\n");
    p.wait_for_close();
  });
  Result<Bytes> data = fetch_now(config_for(server.port()), "/a.dbc");
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().display(),
            after_one_attempt("Falha ao conectar canal de dados FTP em 127.0.0.1:" + std::to_string(closed_port) +
                              refused));
}

TEST(FtpTransportTest, FailedCommandWriteIsAPortIoError) {
  // The server answers USER with a long reply and resets the connection as soon
  // as it is sent: the reset arrives while the client still reads the reply one
  // byte at a time, so the PASS that follows meets a dead socket.
  ScriptedFtpServer server([](ScriptedPeer& p) {
    p.send("220 ok\r\n");
    p.read_line();
    std::string reply;
    // 400 lines of 82 bytes is 32800 bytes, well under both reply limits, so only the reset can
    // end the dialogue.
    for (int i = 0; i < 400; ++i) reply += "331-" + std::string(76, 's') + "\r\n";
    p.send(reply + "331 Senha.\r\n");
    p.reset();
  });
  Result<Bytes> bytes = fetch_now(config_for(server.port()), "/a.dbc");
  ASSERT_FALSE(bytes.ok());
  const std::string display = bytes.error().display();
  const std::string io_prefix = std::string(kPrefix) + "Erro de I/O na porta: ";
  // Either text is accepted, because the error a failed write reports depends on how the reset
  // reaches the socket.
  EXPECT_TRUE(display == io_prefix + "Connection reset by peer" || display == io_prefix + "Broken pipe") << display;
}

TEST(FtpTransportTest, InjectedPathIsRefusedBeforeConnecting) {
  ScriptedFtpServer server([](ScriptedPeer& p) { p.login(); });
  for (const std::string location :
       {std::string("/SP\r\nDELE x"), std::string("/a\nb.dbc"), std::string("ftp://127.0.0.1/a\0b", 19)}) {
    // Retries are allowed, yet connections() must stay 0, so the refusal happens before any
    // connection or retry. The error is also compared bare, with no attempt wrapping.
    Result<Bytes> bytes = fetch_now(config_for(server.port(), 2s, 3), location);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), CoreError::transport_client("Localização FTP inválida: contém CR, LF ou NUL, que "
                                                         "permitiriam injetar comandos no servidor"));
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(FtpTransportTest, DeadlineBoundsTheDialogueAndSilenceBoundsTheTransfer) {
  constexpr auto kTimeout = 300ms;
  struct Case {
    const char* name;
    ScriptedFtpServer::Script script;
    bool times_out;
  };
  const Case cases[] = {
      {"never answers", [](ScriptedPeer& p) { p.wait_for_close(); }, true},
      {"greeting slower than the deadline, though never silent that long",
       [](ScriptedPeer& p) {
         for (int i = 0; i < 8; ++i) {
           p.send("220-linha\r\n");
           std::this_thread::sleep_for(100ms);
         }
         p.send("220 pronto\r\n");
         p.wait_for_close();
       },
       true},
      {"stops in the middle of the transfer",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         tcp::socket data = p.start_transfer(std::string(1000, 'd'));
         ScriptedPeer::wait_for_close(data);
       },
       true},
      {"never sends the final reply",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.start_transfer(std::string(1000, 'd')).close();
         p.wait_for_close();
       },
       true},
      {"trickles the final reply, a byte at a time",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.start_transfer(std::string(1000, 'd')).close();
         const std::string reply = "226-" + std::string(40, '.') + "\r\n226 ok\r\n";
         for (const char c : reply) {
           p.send(std::string_view(&c, 1));
           std::this_thread::sleep_for(50ms);
         }
       },
       true},
      {"trickles for longer than the deadline",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.stream("150 ok\r\n", 120, 10, 100ms);
       },
       false},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server(c.script);
    const Clock::time_point start = Clock::now();
    Result<Bytes> bytes = fetch_now(config_for(server.port(), kTimeout), "/a.dbc");
    const auto elapsed = Clock::now() - start;
    if (c.times_out) {
      ASSERT_FALSE(bytes.ok()) << c.name;
      // Every timeout, whatever phase it hits, yields the same message built from the port.
      EXPECT_EQ(bytes.error().display(), timeout_display(server.port())) << c.name;
      // Only a lower bound is checked, since scheduling can only add delay.
      EXPECT_GE(elapsed, kTimeout) << c.name;
    } else {
      ASSERT_TRUE(bytes.ok()) << c.name << ": " << bytes.error().display();
      EXPECT_EQ(bytes->size(), 120u) << c.name;
      EXPECT_GT(elapsed, 3 * kTimeout) << c.name;
    }
  }
}

// A 550 to either SIZE or RETR gives cause kNotPublished and ends the call on its single
// connection, even though three retries are allowed.
TEST(FtpTransportTest, FileNotPublishedEndsTheCallWithoutRetrying) {
  struct Case {
    const char* name;
    ScriptedFtpServer::Script script;
    std::string detail;
  };
  const Case cases[] = {
      {"550 to SIZE",
       [](ScriptedPeer& p) {
         p.login("550 Arquivo inexistente.\r\n");
         p.wait_for_close();
       },
       "Servidor FTP rejeitou comando SIZE /SIM/DORR2022.dbc (código 550): 550 Arquivo inexistente.\r\n"},
      {"550 to RETR, SIZE not understood",
       [](ScriptedPeer& p) {
         p.login();
         p.passive();
         p.read_line();
         p.send("550 Arquivo inexistente.\r\n");
         p.wait_for_close();
       },
       "Servidor FTP rejeitou comando RETR /SIM/DORR2022.dbc (código 550): 550 Arquivo inexistente.\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedFtpServer server(c.script);
    Result<Bytes> bytes = fetch_now(config_for(server.port(), 2s, 3), "/SIM/DORR2022.dbc");
    ASSERT_FALSE(bytes.ok()) << c.name;
    EXPECT_EQ(bytes.error().display(), after_one_attempt(c.detail)) << c.name;
    EXPECT_EQ(bytes.error().cause(), ErrorCause::kNotPublished) << c.name;
    EXPECT_EQ(server.connections(), 1) << c.name;
  }
}

// The script runs once per connection, and the counter is captured by reference. On the first
// connection the server sends 150 and accepts the data connection but stays silent. The client
// gives up on that silence after 300 ms and uses its single retry, whose connection is served
// normally.
TEST(FtpTransportTest, AbandonedAttemptIsRetried) {
  int attempt = 0;
  ScriptedFtpServer server([&](ScriptedPeer& p) {
    if (attempt++ == 0) {
      p.login();
      p.passive();
      p.read_line();
      p.send("150 ok\r\n");
      tcp::socket data = p.accept_data();
      ScriptedPeer::wait_for_close(data);
      return;
    }
    p.login();
    p.passive();
    p.serve("segunda tentativa");
  });
  Result<Bytes> bytes = fetch_now(config_for(server.port(), 300ms, 1), "/a.dbc");
  ASSERT_TRUE(bytes.ok()) << bytes.error().display();
  EXPECT_EQ(text_of(*bytes), "segunda tentativa");
  EXPECT_EQ(server.connections(), 2);
}

TEST(FtpTransportTest, CancelledCallClosesItsConnectionsAndStops) {
  ScriptedFtpServer* self = nullptr;
  // The script needs the server that owns it, so self is filled in once construction has finished.
  // The mark records when the client closed the connection.
  ScriptedFtpServer server([&](ScriptedPeer& p) {
    p.wait_for_close();
    self->mark();
  });
  self = &server;
  FtpTransport transport(config_for(server.port(), 10s, 3));
  asio::io_context io;
  asio::cancellation_signal cancel;
  std::optional<Result<Bytes>> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await transport.fetch("/a.dbc"); },
      asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  asio::steady_timer later(io, 200ms);
  later.async_wait([&](std::error_code) { cancel.emit(asio::cancellation_type::terminal); });
  const Clock::time_point start = Clock::now();
  io.run();
  EXPECT_LT(Clock::now() - start, 5s);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(server.connections(), 1);
  // The server thread may notice the close slightly later, so this polls for up to about 1 s. One
  // mark and one connection show that the socket was closed and no retry was started.
  for (int i = 0; i < 100 && server.marks().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.marks().size(), 1u);
}

TEST(FtpTransportTest, RetriesOtherFailuresWithGrowingPauses) {
  ScriptedFtpServer* self = nullptr;
  // Every attempt fails with 451 at RETR. After three retries that makes four connections, each
  // marked when the client drops it.
  ScriptedFtpServer server([&](ScriptedPeer& p) {
    p.login();
    p.passive();
    p.read_line();
    p.send("451 Erro local.\r\n");
    // The pause starts when the client drops the failed attempt's connection.
    p.wait_for_close();
    self->mark();
  });
  self = &server;
  Result<Bytes> bytes = fetch_now(config_for(server.port(), 2s, 3), "/SIM/DORR2022.dbc");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().display(),
            after_one_attempt("Servidor FTP rejeitou comando RETR /SIM/DORR2022.dbc (código 451): "
                              "451 Erro local.\r\n"));
  // A 451 is not treated as unpublished, unlike a 550, which is why the call keeps retrying.
  EXPECT_EQ(bytes.error().cause(), ErrorCause::kUnspecified);
  const std::vector<Clock::time_point> accepted = server.accepted();
  const std::vector<Clock::time_point> dropped = server.marks();
  ASSERT_EQ(accepted.size(), 4u);
  // Only the first three drops are timed. The fourth mark may not be recorded yet when the fetch
  // returns.
  ASSERT_GE(dropped.size(), 3u);
  const std::chrono::milliseconds pauses[] = {200ms, 400ms, 800ms};
  for (std::size_t i = 0; i < 3; ++i) {
    // Each gap runs from one dropped connection to the next accepted one and must be at least 200,
    // 400 and then 800 ms, the pause doubling each time.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(accepted[i + 1] - dropped[i]);
    EXPECT_GE(gap, pauses[i]) << "pause " << i;
    // The upper margin allows for a loaded machine (two cores running the whole suite).
    EXPECT_LT(gap, pauses[i] + 1500ms) << "pause " << i;
  }
}

}  // namespace
}  // namespace vantora
