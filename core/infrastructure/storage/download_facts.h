// What the download cache records beside each payload, and the check that the payload
// on disk is still the one recorded.
//
// The record is a small JSON object, {"size": N, "modified": T or null, "sha256": "hex"}:
// the payload's length in bytes, the modification time the server's listing gave for it
// (seconds since 1970-01-01 UTC; null when the server gave none) and the SHA-256 of its
// bytes in 64 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

struct DownloadFacts {
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
  std::string sha256;

  bool operator==(const DownloadFacts&) const = default;
};

// The facts of `payload` as received, with the server's modification time.
Result<DownloadFacts> facts_of(std::span<const std::uint8_t> payload, std::optional<std::int64_t> modified);

// The record's text, and the record read back. Text that is not such a record (not JSON,
// a member missing or of another type, a digest that is not 64 lower-case hex digits) is
// the cache storage error "Registro do cache de downloads ilegível".
std::string download_facts_text(const DownloadFacts& facts);
Result<DownloadFacts> parse_download_facts(std::string_view text);

// Whether `payload` is the payload `facts` describe: the same length and digest.
Result<bool> payload_matches(std::span<const std::uint8_t> payload, const DownloadFacts& facts);

inline constexpr std::string_view kUnreadableDownloadFactsMessage = "Registro do cache de downloads ilegível";

}  // namespace vantora
