/*
 * Turns raw control-connection bytes and reply texts into the values the FTP client acts on.
 * ReplyAssembler::push collects bytes into a pending line until LF, decodes that line with
 * decode_utf8_lossy, appends it to the reply text, and asks final_line_code whether the line ends
 * the reply. take and take_at_end hand the reply over and reset the assembler for the next one.
 * size_reply_bytes, retr_reply_bytes and pasv_data_port read numbers out of assembled replies, and
 * split_location and has_forbidden_byte check a location before any command is built from it.
 */
#include "core/infrastructure/transport/ftp_protocol.h"


#include "core/domain/unicode.h"

namespace vantora::ftp {

namespace {

constexpr std::string_view kScheme = "ftp://";

std::string reply_line_too_long_message() {
  return "Linha de resposta do servidor FTP excede o limite de " + std::to_string(kMaxReplyLineBytes) +
         " bytes";
}

std::string reply_too_long_message() {
  return "Resposta do servidor FTP excede o limite de " + std::to_string(kMaxReplyBytes) + " bytes";
}

bool is_digit_or_plus(char c) noexcept { return c == '+' || (c >= '0' && c <= '9'); }

// The first three characters of `text` as a number, when they are three ASCII
// characters that read as one.
std::optional<std::uint16_t> leading_code(std::string_view text) noexcept {
  if (text.size() < 3 || !is_digit_or_plus(text[0]) || !is_digit_or_plus(text[1]) ||
      !is_digit_or_plus(text[2])) {
    return std::nullopt;
  }
  // parse_u16_decimal strips one leading "+", so "+25" reads as 25, while "2+5" and "++5" pass the
  // character check but yield nullopt.
  return parse_u16_decimal(text.substr(0, 3));
}

void append_replacement(std::string& out) { out.append("\xEF\xBF\xBD"); }

// One or more decimal digits, and nothing else, within 64 bits.
std::optional<std::uint64_t> parse_u64_digits(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects the digit that would make value * 10 + digit exceed UINT64_MAX, so
    // "18446744073709551616" gives nullopt instead of wrapping.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

const char kForbiddenByteMessage[] =
    "Localização FTP inválida: contém CR, LF ou NUL, que permitiriam injetar comandos no servidor";

FtpLocation split_location(std::string_view location, std::string_view default_host) {
  std::string_view rest = location;
  if (rest.size() > 5 && rest.substr(0, kScheme.size()) == kScheme) {
    rest.remove_prefix(kScheme.size());
  }
  std::string_view host = default_host;
  std::string_view path = rest;
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos && slash > 0) {
    host = rest.substr(0, slash);
    path = rest.substr(slash);
  }
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return FtpLocation{std::string(host), std::string(path)};
}

bool has_forbidden_byte(std::string_view location) noexcept {
  // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would stop
  // before it.
  return location.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::uint8_t b0 = bytes[i];
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte; the
    // remaining bytes are always 0x80..0xBF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0, C1, F5..FF and stray continuation bytes 0x80..0xBF cannot start a sequence and cost one
    // U+FFFD each.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      // These tighter second-byte ranges exclude overlong forms (E0, F0), surrogates (ED) and code
      // points above U+10FFFF (F4).
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      append_replacement(out);
      ++i;
      continue;
    }
    std::size_t valid = 1;
    while (valid < length && i + valid < n) {
      const std::uint8_t b = bytes[i + valid];
      const bool ok = valid == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++valid;
    }
    if (valid == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      append_replacement(out);
    }
    // Only the valid prefix is consumed, so the byte that broke the sequence is read again as a
    // new start: E2 82 41 gives U+FFFD then "A".
    i += valid;
  }
  return out;
}

std::optional<std::uint16_t> parse_u16_decimal(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // The check after every digit keeps the 32-bit sum small; "65536" fails, and leading zeros are
    // accepted, so "00021" reads as 21.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> final_line_code(std::string_view line) noexcept {
  // "220" alone is not final, but "220\n" (four bytes, LF fourth) is; "220-" continues the reply.
  if (line.size() <= 3) return std::nullopt;
  const char fourth = line[3];
  if (fourth != ' ' && fourth != '\r' && fourth != '\n') return std::nullopt;
  return leading_code(line);
}

std::optional<std::uint64_t> size_reply_bytes(const FtpReply& reply) noexcept {
  if (reply.code != 213) return std::nullopt;
  std::string_view text = reply.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::size_t line_start = text.rfind('\n');
  if (line_start != std::string_view::npos) text.remove_prefix(line_start + 1);
  if (text.size() < 4) return std::nullopt;
  return parse_u64_digits(trim_unicode(text.substr(4)));
}

std::optional<std::uint64_t> retr_reply_bytes(std::string_view text) noexcept {
  constexpr std::string_view kTail = " bytes)";
  const std::size_t tail = text.find(kTail);
  if (tail == std::string_view::npos) return std::nullopt;
  // The "(" is the last one before the first " bytes)", so "(size 48213 bytes)" fails because
  // "size 48213" is not all digits.
  const std::size_t open = text.rfind('(', tail);
  if (open == std::string_view::npos) return std::nullopt;
  return parse_u64_digits(text.substr(open + 1, tail - open - 1));
}

Result<ReplyAssembler::Progress> ReplyAssembler::push(std::uint8_t byte) {
  // Both bounds are checked before the byte is stored. The line bound applies to the pending line,
  // which empties at each LF, and the total bound covers every byte of the reply.
  if (line_.size() >= kMaxReplyLineBytes) return CoreError::transport_client(reply_line_too_long_message());
  if (total_ >= kMaxReplyBytes) return CoreError::transport_client(reply_too_long_message());
  ++total_;
  line_.push_back(static_cast<char>(byte));
  if (byte != '\n') return Progress::kNeedMore;
  // The line is decoded with its line ending, so final_line_code can see the fourth byte even when
  // it is CR or LF.
  const std::string decoded = decode_utf8_lossy(
      std::span(reinterpret_cast<const std::uint8_t*>(line_.data()), line_.size()));
  line_.clear();
  text_.append(decoded);
  if (std::optional<std::uint16_t> code = final_line_code(decoded)) {
    code_ = *code;
    return Progress::kComplete;
  }
  return Progress::kNeedMore;
}

FtpReply ReplyAssembler::take() {
  FtpReply reply{code_, std::move(text_)};
  *this = ReplyAssembler();
  return reply;
}

FtpReply ReplyAssembler::take_at_end() {
  std::optional<std::uint16_t> code;
  if (!line_.empty()) {
    const std::string decoded = decode_utf8_lossy(
        std::span(reinterpret_cast<const std::uint8_t*>(line_.data()), line_.size()));
    text_.append(decoded);
    code = final_line_code(decoded);
  }
  // Falls back to the first line's code, so a connection dropped during "421-..." still reports
  // 421.
  if (!code) code = leading_code(text_);
  FtpReply reply{code.value_or(0), std::move(text_)};
  *this = ReplyAssembler();
  return reply;
}

Result<std::uint16_t> pasv_data_port(std::string_view reply_text) {
  const std::size_t open = reply_text.find('(');
  if (open == std::string_view::npos) {
    return CoreError::transport_client("Resposta PASV malformada (sem parênteses): " + std::string(reply_text));
  }
  const std::size_t close = reply_text.find(')');
  if (close == std::string_view::npos) {
    return CoreError::transport_client("Resposta PASV malformada (sem fecha parêntese): " +
                                       std::string(reply_text));
  }
  // A ")" before the "(" leaves no parenthesised list at all.
  if (close < open) {
    return CoreError::transport_client("Resposta PASV malformada (sem parênteses): " + std::string(reply_text));
  }
  std::string_view inside = reply_text.substr(open + 1, close - open - 1);
  std::uint16_t numbers[6] = {};
  std::size_t count = 0;
  // A piece that is not a number is skipped without counting, so "(x,10,0,0,1,19,137)" still
  // yields six numbers.
  while (count < 6) {
    const std::size_t comma = inside.find(',');
    const std::string_view piece = trim_unicode(inside.substr(0, comma));
    if (std::optional<std::uint16_t> number = parse_u16_decimal(piece)) numbers[count++] = *number;
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  if (count < 6) {
    return CoreError::transport_client("Resposta PASV contém menos de 6 números: " + std::string(reply_text));
  }
  // With p1 = 19 and p2 = 137 this gives 19 × 256 + 137 = 5001.
  return static_cast<std::uint16_t>((numbers[4] << 8) | numbers[5]);
}

}  // namespace vantora::ftp
