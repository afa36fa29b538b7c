/*
 * Keeps payload copies in a hash map behind a BreakableLock. contains and get run through the
 * lock's read and put through its write, and a broken lock turns each call into a failure rather
 * than a result.
 */
#include "core/infrastructure/storage/memory_cache.h"

namespace vantora {

namespace {

constexpr std::string_view kReadFailure = "Falha de concorrência ao ler MemoryCache";
constexpr std::string_view kWriteFailure = "Falha de concorrência ao escrever MemoryCache";

std::string key_not_found(std::string_view key) {
  return "Chave '" + std::string(key) + "' não encontrada no cache";
}

}  // namespace

bool MemoryCache::contains(std::string_view key) const {
  // An empty result from read means the lock is broken, and value_or turns that into false.
  return lock_.read([&] { return entries_.find(key) != entries_.end(); }).value_or(false);
}

Result<std::vector<std::uint8_t>> MemoryCache::get(std::string_view key) const {
  // An empty outer optional means the lock is broken, and an empty inner one means the key is
  // absent. The bytes are copied while the lock is held and moved out afterwards.
  auto found = lock_.read([&]() -> std::optional<std::vector<std::uint8_t>> {
    const auto entry = entries_.find(key);
    if (entry == entries_.end()) return std::nullopt;
    return entry->second;
  });
  if (!found) return CoreError::cache_storage(std::string(kReadFailure));
  if (!*found) return CoreError::not_found(key_not_found(key));
  return std::move(**found);
}

Status MemoryCache::put(std::string_view key, std::span<const std::uint8_t> bytes) {
  // The copies are made before the lock is taken; only the map update runs under it.
  std::string owned_key(key);
  std::vector<std::uint8_t> owned_bytes(bytes.begin(), bytes.end());
  const auto outcome =
      lock_.write([&] { entries_.insert_or_assign(std::move(owned_key), std::move(owned_bytes)); });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kWriteFailure));
  return ok_status();
}

}  // namespace vantora
