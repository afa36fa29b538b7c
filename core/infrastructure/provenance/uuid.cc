/*
 * Produces, reads and prints the 16 bytes of a Uuid. Random_v4 fills them from getrandom and
 * stamps the version and variant bits. Parse and to_string walk the bytes in order, using
 * hyphen_after to place the separators of the 8-4-4-4-12 form.
 */
#include "core/infrastructure/provenance/uuid.h"

#include <sys/random.h>

#include <cerrno>

namespace vantora {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte offsets after which the hyphenated form carries a '-'.
constexpr bool hyphen_after(std::size_t byte_index) {
  // Bytes 0-3, 4-5, 6-7, 8-9 and 10-15 make the five groups, so a hyphen follows bytes 3, 5, 7 and
  // 9.
  return byte_index == 3 || byte_index == 5 || byte_index == 7 || byte_index == 9;
}

}  // namespace

Result<Uuid> Uuid::random_v4() {
  Uuid uuid;
  std::size_t filled = 0;
  while (filled < uuid.bytes.size()) {
    // Getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // retries until all 16 bytes are filled.
    const ssize_t got = getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return CoreError::port_io_errno(errno);
    }
    filled += static_cast<std::size_t>(got);
  }
  // The high nibble of byte 6 becomes 4 (the version); the two top bits of byte 8 become 10 (the
  // variant).
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) return std::nullopt;
  Uuid uuid;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
    const int high = hex_value(text[pos]);
    const int low = hex_value(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    pos += 2;
    if (hyphenated && hyphen_after(i)) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
  }
  return uuid;
}

std::string Uuid::to_string() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
    if (hyphen_after(i)) text.push_back('-');
  }
  return text;
}

}  // namespace vantora
