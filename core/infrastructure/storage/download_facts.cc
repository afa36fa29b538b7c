/*
 * Builds the facts of a payload, writes them as one compact JSON object and reads them back
 * strictly, refusing any record whose members are missing, mistyped or out of range. facts_of and
 * payload_matches hash through the same sha256_hex, so a digest recorded by one is checked by the
 * other.
 */
#include "core/infrastructure/storage/download_facts.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/infrastructure/provenance/sha256.h"

namespace vantora {

namespace {

using Json = nlohmann::ordered_json;

// Only lower-case hex digits count: a digest holding 'A', or one 63 characters long, is refused.
bool is_hex_digest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<DownloadFacts> facts_of(std::span<const std::uint8_t> payload, std::optional<std::int64_t> modified) {
  VANTORA_ASSIGN_OR_RETURN(std::string digest, sha256_hex(payload));
  return DownloadFacts{payload.size(), modified, std::move(digest)};
}

std::string download_facts_text(const DownloadFacts& facts) {
  Json record;
  record["size"] = facts.size;
  record["modified"] = facts.modified ? Json(*facts.modified) : Json(nullptr);
  record["sha256"] = facts.sha256;
  return record.dump();
}

Result<DownloadFacts> parse_download_facts(std::string_view text) {
  const auto unreadable = [] { return CoreError::cache_storage(std::string(kUnreadableDownloadFactsMessage)); };
  // With exceptions off, text that is not JSON yields a discarded value, which is not an object
  // and so is refused on the next line.
  const Json record = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return unreadable();
  const auto size = record.find("size");
  const auto modified = record.find("modified");
  const auto sha256 = record.find("sha256");
  // The JSON reader stores a non-negative integer as unsigned, so a size of -1, 3.5 or "3" is
  // refused.
  if (size == record.end() || !size->is_number_unsigned()) return unreadable();
  if (modified == record.end() || !(modified->is_null() || modified->is_number_integer())) return unreadable();
  // is_number_integer also accepts unsigned values, so a time above the int64 range, such as 2^63,
  // is refused here before the signed read below.
  if (modified->is_number_unsigned() && modified->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
    return unreadable();
  }
  if (sha256 == record.end() || !sha256->is_string()) return unreadable();
  DownloadFacts facts;
  facts.size = size->get<std::uint64_t>();
  if (!modified->is_null()) facts.modified = modified->get<std::int64_t>();
  facts.sha256 = sha256->get<std::string>();
  if (!is_hex_digest(facts.sha256)) return unreadable();
  return facts;
}

Result<bool> payload_matches(std::span<const std::uint8_t> payload, const DownloadFacts& facts) {
  // Lengths are compared first, so a payload of another size is rejected without being hashed.
  if (payload.size() != facts.size) return false;
  VANTORA_ASSIGN_OR_RETURN(const std::string digest, sha256_hex(payload));
  return digest == facts.sha256;
}

}  // namespace vantora
