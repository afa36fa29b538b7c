// In-process cache of downloaded payloads: byte strings under text keys, with no
// capacity limit, expiry or eviction. Any number of threads may call it at once;
// values are copied in and out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/storage/breakable_lock_internal.h"
#include "core/infrastructure/storage/text_hash_internal.h"

namespace vantora {

namespace storage_internal {
struct StorageTestAccess;
}

class MemoryCache {
 public:
  // True when `key` is present; false when absent or when the lock is broken.
  bool contains(std::string_view key) const;

  // A copy of the bytes stored under `key`. Errors: cache storage "Falha de
  // concorrência ao ler MemoryCache" when the lock is broken; not found "Chave '{key}'
  // não encontrada no cache".
  Result<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Stores a copy of `bytes` under `key`, replacing any earlier value. Error: cache
  // storage "Falha de concorrência ao escrever MemoryCache" when the lock is broken or
  // breaks during this write; nothing is stored then.
  Status put(std::string_view key, std::span<const std::uint8_t> bytes);

 private:
  friend struct storage_internal::StorageTestAccess;

  mutable storage_internal::BreakableLock lock_;
  std::unordered_map<std::string, std::vector<std::uint8_t>, storage_internal::TextHash, std::equal_to<>> entries_;
};

}  // namespace vantora
