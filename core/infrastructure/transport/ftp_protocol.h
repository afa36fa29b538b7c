// The pure pieces of the FTP client: how a location becomes a host and a path,
// how control replies are assembled from the bytes the server sends, and how a
// PASV reply yields the data port. No I/O happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora::ftp {

// A location split into the host to connect to and the file to retrieve.
struct FtpLocation {
  std::string host;
  // The file name as sent after "RETR /": the path without its leading slashes.
  std::string file;
};

// "ftp://host/a/b.dbc" -> host, "a/b.dbc"; a location without a host part
// ("/a/b.dbc", "b.dbc", "ftp:///a") uses `default_host`. Any other scheme is not
// recognised: "http://x/y" names the host "http:".
FtpLocation split_location(std::string_view location, std::string_view default_host);

// True when the location holds CR, LF or NUL. Such a location would smuggle
// further commands into the RETR line, so it is refused before connecting.
bool has_forbidden_byte(std::string_view location) noexcept;
extern const char kForbiddenByteMessage[];

// `bytes` as UTF-8, every ill-formed sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart).
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

// Unsigned 16-bit decimal: an optional "+" followed by one or more digits.
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text) noexcept;

// One control reply: its code and every line received for it, line endings included.
struct FtpReply {
  std::uint16_t code = 0;
  std::string text;
};

// Bounds on one reply, so that a server cannot make the client buffer without limit.
inline constexpr std::size_t kMaxReplyLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// Assembles a reply from bytes read one at a time, so that nothing beyond the
// reply is ever consumed from the control connection.
//
// Format notes: a reply is one or more lines ending in LF. A line ends the reply
// when it is longer than 3 bytes, starts with three decimal characters and has a
// space, CR or LF as its fourth byte ("220 ready\r\n"); any other line ("220-",
// free text) continues it. The code of the final line is not compared with the
// code of the first one.
class ReplyAssembler {
 public:
  enum class Progress { kNeedMore, kComplete };

  // Takes the next byte of the control connection. Fails when the reply exceeds
  // kMaxReplyLineBytes in one line or kMaxReplyBytes in all.
  Result<Progress> push(std::uint8_t byte);

  // The reply after push() reported kComplete; the assembler is reset.
  FtpReply take();

  // The reply when the connection ended before a complete one: a pending partial
  // line counts as a line; then the code is that of a final line if there is one,
  // else the first three characters of the text when they read as a number, else 0.
  FtpReply take_at_end();

 private:
  std::string line_;
  std::string text_;
  std::size_t total_ = 0;
  std::uint16_t code_ = 0;
};

// The code of a final reply line, if `line` (decoded, line ending included) is one.
std::optional<std::uint16_t> final_line_code(std::string_view line) noexcept;

// The size of the file as the server announces it: the number of a 213 reply to
// SIZE ("213 48213"), or the "(48213 bytes)" many servers put in their go-ahead for
// RETR ("150 Opening BINARY mode data connection for a.dbc (48213 bytes)."). Absent
// when the reply holds no such number.
std::optional<std::uint64_t> size_reply_bytes(const FtpReply& reply) noexcept;
std::optional<std::uint64_t> retr_reply_bytes(std::string_view text) noexcept;

// The data port announced in a 227 reply "... (h1,h2,h3,h4,p1,p2)": p1 << 8 | p2,
// kept to 16 bits. Pieces between the parentheses that are not numbers are skipped;
// the four address numbers are not used.
Result<std::uint16_t> pasv_data_port(std::string_view reply_text);

}  // namespace vantora::ftp
