/*
 * Exercises the FTP protocol helpers without any network: splitting a location into host and file,
 * spotting control bytes, lossy UTF-8 decoding, 16-bit decimal parsing, byte-by-byte reply
 * assembly with its size limits, reading announced sizes, and extracting the data port from a PASV
 * reply. Most tests are tables of cases run in a loop, with the input streamed into each
 * expectation so a failing row identifies itself. The feed helper drives a fresh ReplyAssembler
 * the way a reader of the control connection would: it pushes one byte at a time, takes a reply
 * whenever push reports completion, and stops at the first refusal.
 */
#include "core/infrastructure/transport/ftp_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantora::ftp {
namespace {

TEST(SplitLocationTest, HostAndFileFromEveryForm) {
  struct Case {
    std::string location;
    std::string host;
    std::string file;
  };
  const Case cases[] = {
      {"ftp://ftp.example.org/a/b.dbc", "ftp.example.org", "a/b.dbc"},
      {"/a/b.dbc", "default", "a/b.dbc"},
      {"b.dbc", "default", "b.dbc"},
      {"//a/b.dbc", "default", "a/b.dbc"},
      {"ftp://h//a/b.dbc", "h", "a/b.dbc"},
      {"ftp:///a", "default", "a"},
      {"ftp://", "default", ""},
      {"ftp://host", "default", "host"},
      // Only ftp:// is understood; another scheme's name becomes the host.
      {"https://example.org/x.csv", "https:", "example.org/x.csv"},
      {"ftp:/", "ftp:", ""},
  };
  for (const Case& c : cases) {
    FtpLocation location = split_location(c.location, "default");
    EXPECT_EQ(location.host, c.host) << c.location;
    EXPECT_EQ(location.file, c.file) << c.location;
  }
}

// The NUL row needs the explicit length of 4, because building the string from a C literal would
// stop at the NUL.
TEST(SplitLocationTest, ControlBytesAreForbiddenAnywhere) {
  EXPECT_FALSE(has_forbidden_byte("ftp://h/dir/RDSP2403.dbc"));
  EXPECT_TRUE(has_forbidden_byte("/SP\r\nDELE x"));
  EXPECT_TRUE(has_forbidden_byte("/a\nb"));
  EXPECT_TRUE(has_forbidden_byte("/a\rb"));
  EXPECT_TRUE(has_forbidden_byte(std::string("/a\0b", 4)));
}

// A sequence that is cut short but valid so far (F0 9F 98) becomes one U+FFFD. Bytes that can
// never continue at their position each get their own U+FFFD: after the overlong C0, the surrogate
// lead ED A0, and F4 90 above the range, every byte is counted separately.
TEST(DecodeUtf8LossyTest, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"220 Olá\r\n", "220 Olá\r\n"},
      {"\xE9t\xE9", "\uFFFDt\uFFFD"},                 // Latin-1 bytes
      {"\xF0\x9F\x98\x80", "\U0001F600"},             // four-byte character
      {"\xF0\x9F\x98", "\uFFFD"},                     // truncated: one replacement
      {"\xE2\x82x", "\uFFFDx"},                       // broken in the middle
      {"\xC0\xAF", "\uFFFD\uFFFD"},                   // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},         // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {"", ""},
  };
  for (const Case& c : cases) {
    // The decoder takes unsigned bytes, so the char buffer is reinterpreted and passed as a braced
    // pointer-and-size pair.
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(decode_utf8_lossy({data, c.bytes.size()}), c.text);
  }
}

// Accepted input is at most one '+' and then decimal digits only, with a value no higher than
// 65535. Leading zeros are allowed, as "0065535" shows. Signs other than a single plus, spaces,
// 65536, and a 20-digit value that overflows even 64 bits are all rejected.
TEST(ParseU16DecimalTest, OptionalPlusThenDigits) {
  EXPECT_EQ(parse_u16_decimal("0"), 0);
  EXPECT_EQ(parse_u16_decimal("+42"), 42);
  EXPECT_EQ(parse_u16_decimal("0065535"), 65535);
  for (const char* bad : {"", "+", "-1", "65536", "1 2", " 1", "x", "++1", "99999999999999999999"}) {
    EXPECT_EQ(parse_u16_decimal(bad), std::nullopt) << bad;
  }
}

struct Fed {
  std::vector<FtpReply> replies;  // every complete reply, in order
  std::string error;              // display text of a refusal, if any
};

// The first refused byte ends feeding, so replies completed before it are kept and nothing after
// it is pushed.
Fed feed(std::string_view bytes) {
  Fed fed;
  ReplyAssembler assembler;
  for (char c : bytes) {
    Result<ReplyAssembler::Progress> progress = assembler.push(static_cast<std::uint8_t>(c));
    if (!progress.ok()) {
      fed.error = progress.error().display();
      return fed;
    }
    // take() right after kComplete empties the assembler, so the next byte starts a new reply;
    // ConsumesNothingBeyondTheReply depends on this.
    if (*progress == ReplyAssembler::Progress::kComplete) fed.replies.push_back(assembler.take());
  }
  return fed;
}

// A line ends the reply when its leading text, before a space or the line end (CR LF or bare LF),
// reads as a number. The reply's code is that final line's code, so 211 followed by 999 gives 999.
// Lines such as " texto livre", "22a x" or "é1 x" do not end it. "+20" counts, giving code 20.
// Invalid UTF-8 in the text becomes U+FFFD.
TEST(ReplyAssemblerTest, EndsAtTheFirstLineWithCodeAndSeparator) {
  struct Case {
    std::string bytes;
    std::uint16_t code;
    std::string text;
  };
  const Case cases[] = {
      {"220 ok\r\n", 220, "220 ok\r\n"},
      {"220-Bem-vindo\r\n220-ao servidor\r\n220 pronto\r\n", 220,
       "220-Bem-vindo\r\n220-ao servidor\r\n220 pronto\r\n"},
      // Free text inside a multi-line reply, and a final code unlike the first.
      {"211-Status\r\n texto livre\r\n999 fim\n", 999, "211-Status\r\n texto livre\r\n999 fim\n"},
      {"226\r\n", 226, "226\r\n"},
      {"200\n", 200, "200\n"},
      {"+20 sinal\r\n", 20, "+20 sinal\r\n"},
      {"22a x\r\n150 ok\r\n", 150, "22a x\r\n150 ok\r\n"},
      {"\xC3\xA9\x31 x\r\n150 ok\r\n", 150, "é1 x\r\n150 ok\r\n"},
      {"150 \xFF\r\n", 150, "150 \uFFFD\r\n"},
  };
  for (const Case& c : cases) {
    Fed fed = feed(c.bytes);
    // ASSERT rather than EXPECT, so indexing replies[0] below never goes out of range.
    ASSERT_EQ(fed.replies.size(), 1u) << c.bytes;
    EXPECT_EQ(fed.replies[0].code, c.code) << c.bytes;
    EXPECT_EQ(fed.replies[0].text, c.text) << c.bytes;
  }
}

TEST(ReplyAssemblerTest, ConsumesNothingBeyondTheReply) {
  Fed fed = feed("150 abrindo\r\n226 ok\r\n");
  ASSERT_EQ(fed.replies.size(), 2u);
  EXPECT_EQ(fed.replies[0].text, "150 abrindo\r\n");
  EXPECT_EQ(fed.replies[1].text, "226 ok\r\n");
}

// take_at_end hands back whatever was buffered when the connection closed. The code is 0 until
// some line has digits followed by a separator: "22" gives 0, while "220 sem fim de linha" and
// "220-primeira" keep 220 even though the reply never finished.
TEST(ReplyAssemblerTest, ConnectionEndingEarlyYieldsWhatArrived) {
  struct Case {
    std::string bytes;
    std::uint16_t code;
    std::string text;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"220 sem fim de linha", 220, "220 sem fim de linha"},
      {"220-primeira\r\n", 220, "220-primeira\r\n"},
      {"220-primeira\r\nparcial", 220, "220-primeira\r\nparcial"},
      {"texto\r\n", 0, "texto\r\n"},
      {"22", 0, "22"},
  };
  for (const Case& c : cases) {
    ReplyAssembler assembler;
    for (char byte : c.bytes) {
      // None of these inputs reach a size limit, so every push must succeed.
      ASSERT_TRUE(assembler.push(static_cast<std::uint8_t>(byte)).ok());
    }
    FtpReply reply = assembler.take_at_end();
    EXPECT_EQ(reply.code, c.code) << c.bytes;
    EXPECT_EQ(reply.text, c.text) << c.bytes;
  }
}

// The line limit counts the LF. "220-" plus 65536 x's exceeds it, while "220 " plus 65531 x's plus
// "\n" comes to exactly 4 + 65531 + 1 = 65536 bytes.
TEST(ReplyAssemblerTest, RefusesOversizedLinesAndReplies) {
  const std::string long_line = "220-" + std::string(kMaxReplyLineBytes, 'x');
  EXPECT_EQ(feed(long_line).error,
            "Erro no cliente de transporte: Linha de resposta do servidor FTP excede o limite de 65536 bytes");
  // A line of exactly the limit, LF included, is still accepted.
  const std::string longest = "220 " + std::string(kMaxReplyLineBytes - 5, 'x') + "\n";
  EXPECT_EQ(feed(longest).replies.size(), 1u);

  std::string many;
  while (many.size() <= kMaxReplyBytes) many += "220-" + std::string(1000, 'y') + "\r\n";
  EXPECT_EQ(feed(many).error,
            "Erro no cliente de transporte: Resposta do servidor FTP excede o limite de 1048576 bytes");
}

// size_reply_bytes reads only code 213, from its final line, and needs the whole rest to be digits
// that fit in 64 bits. 2^64 (…616), a trailing word or a minus sign all give nullopt.
// retr_reply_bytes sees only the text and takes N from "(N bytes)" whatever the code, so the 213
// texts give nothing there.
TEST(AnnouncedSizeTest, FromTheSizeReplyOrTheGoAhead) {
  struct Case {
    std::uint16_t code;
    std::string text;
    std::optional<std::uint64_t> from_size;
    std::optional<std::uint64_t> from_go_ahead;
  };
  const Case cases[] = {
      {213, "213 48213\r\n", 48213, std::nullopt},
      {213, "213 0\r\n", 0, std::nullopt},
      {213, "213-Tamanho\r\n213 7\r\n", 7, std::nullopt},
      {213, "213 18446744073709551615\r\n", UINT64_MAX, std::nullopt},
      {213, "213 18446744073709551616\r\n", std::nullopt, std::nullopt},
      {213, "213 12 bytes\r\n", std::nullopt, std::nullopt},
      {213, "213 -5\r\n", std::nullopt, std::nullopt},
      {502, "502 SIZE não implementado.\r\n", std::nullopt, std::nullopt},
      {150, "150 Opening BINARY mode data connection for a.dbc (48213 bytes).\r\n", std::nullopt, 48213},
      {150, "150 Opening data connection (x bytes)\r\n", std::nullopt, std::nullopt},
      {150, "150 Abrindo conexão de dados.\r\n", std::nullopt, std::nullopt},
      {125, "125 Data connection already open; (12 bytes) Transfer starting.\r\n", std::nullopt, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(size_reply_bytes(FtpReply{c.code, c.text}), c.from_size) << c.text;
    EXPECT_EQ(retr_reply_bytes(c.text), c.from_go_ahead) << c.text;
  }
}

// Despite the test name, the rows take the fifth and sixth numeric pieces of the first
// parenthesised group: the eight-number row still gives 5·256+6 = 1286. Pieces that are not
// numbers are skipped, and a '+' and surrounding blanks, including tab and no-break space, are
// allowed. The result is (p5 << 8 | p6) & 0xFFFF, so 300,1 gives 76801 & 0xFFFF = 11265.
TEST(PasvDataPortTest, PortFromTheLastTwoNumbers) {
  struct Case {
    std::string text;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"227 Entering Passive Mode (10,0,0,1,4,1).\r\n", 1025},
      {"227 (1, 2, x, 3, 4, 5, 6)\r\n", 1286},
      {"227 ( 127 ,0,0,1 , +4 ,\xC2\xA0" "1\t)\r\n", 1025},
      {"227 (1,2,3,4,5,6,7,8)\r\n", 1286},
      {"227 (1,2,3,4,0,0)\r\n", 0},
      // Numbers above a byte are kept to 16 bits.
      {"227 (1,2,3,4,65535,65535)\r\n", 0xFFFF},
      {"227 (1,2,3,4,300,1)\r\n", (300 << 8 | 1) & 0xFFFF},
      {"227 (a,b,1,2,3,4,5,6) (9,9)\r\n", 1286},
  };
  for (const Case& c : cases) {
    Result<std::uint16_t> port = pasv_data_port(c.text);
    // GoogleTest evaluates the streamed message only when the assertion fails, so error() is only
    // read from a failed result.
    ASSERT_TRUE(port.ok()) << c.text << port.error().display();
    EXPECT_EQ(*port, c.port) << c.text;
  }
}

// A closing before an opening, as in ")…(", counts as having no parentheses at all. "-5" is not
// taken as a number, so that row has only five numbers. Each detail ends with the whole reply,
// line end included.
TEST(PasvDataPortTest, MalformedRepliesNameTheFault) {
  struct Case {
    std::string text;
    std::string detail;
  };
  const Case cases[] = {
      {"227 Entering Passive Mode 10,0,0,1,4,1\r\n",
       "Resposta PASV malformada (sem parênteses): 227 Entering Passive Mode 10,0,0,1,4,1\r\n"},
      {"227 (10,0,0,1,4,1\r\n", "Resposta PASV malformada (sem fecha parêntese): 227 (10,0,0,1,4,1\r\n"},
      {"227 )10,0,0,1,4,1(\r\n", "Resposta PASV malformada (sem parênteses): 227 )10,0,0,1,4,1(\r\n"},
      {"227 (10,0,0,1,4)\r\n", "Resposta PASV contém menos de 6 números: 227 (10,0,0,1,4)\r\n"},
      {"227 (1,2,x,3,4,-5)\r\n", "Resposta PASV contém menos de 6 números: 227 (1,2,x,3,4,-5)\r\n"},
      {"227 ()\r\n", "Resposta PASV contém menos de 6 números: 227 ()\r\n"},
  };
  for (const Case& c : cases) {
    Result<std::uint16_t> port = pasv_data_port(c.text);
    ASSERT_FALSE(port.ok()) << c.text;
    EXPECT_EQ(port.error(), CoreError::transport_client(c.detail));
  }
}

}  // namespace
}  // namespace vantora::ftp
