// Feeds arbitrary server bytes to the control-reply assembler, the PASV parser and
// the announced-size readers, and arbitrary text to the location splitter. Besides
// crashes, it checks that decoded text is valid UTF-8 and that every reply stays
// bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/infrastructure/transport/ftp_protocol.h"

namespace {

using namespace vantora::ftp;

void require(bool condition) {
  if (!condition) std::abort();
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Valid UTF-8 decodes to itself.
void check_text(std::string_view text) { require(decode_utf8_lossy(bytes_of(text)) == text); }

void check_reply(const FtpReply& reply) {
  check_text(reply.text);
  require(reply.code <= 999);
  // Decoding can at most triple the size (one byte -> U+FFFD).
  require(reply.text.size() <= 3 * kMaxReplyBytes);
  (void)pasv_data_port(reply.text);
  // Only a 213 reply announces a size; a go-ahead's "(n bytes)" is read from any text.
  require(!size_reply_bytes(reply).has_value() || reply.code == 213);
  (void)retr_reply_bytes(reply.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  ReplyAssembler assembler;
  bool refused = false;
  for (std::size_t i = 0; i < size && !refused; ++i) {
    vantora::Result<ReplyAssembler::Progress> progress = assembler.push(data[i]);
    if (!progress.ok()) {
      refused = true;
    } else if (*progress == ReplyAssembler::Progress::kComplete) {
      FtpReply reply = assembler.take();
      require(final_line_code(std::string_view(reply.text).substr(reply.text.rfind('\n', reply.text.size() - 2) + 1)) ==
                  reply.code ||
              reply.text.find('\n') != reply.text.size() - 1);
      check_reply(reply);
    }
  }
  if (!refused) check_reply(assembler.take_at_end());

  check_text(decode_utf8_lossy(bytes_of(input)));
  vantora::Result<std::uint16_t> port = pasv_data_port(input);
  (void)port;

  const FtpLocation location = split_location(input, "default.host");
  require(location.file.empty() || location.file.front() != '/');
  require(location.host.find('/') == std::string::npos || location.host == "default.host");
  return 0;
}
