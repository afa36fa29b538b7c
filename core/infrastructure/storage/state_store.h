// In-process store of small text records under text keys, never persisted. Any number
// of threads may call it at once; values are copied in and out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/domain/error.h"
#include "core/infrastructure/storage/breakable_lock_internal.h"
#include "core/infrastructure/storage/text_hash_internal.h"

namespace vantora {

namespace storage_internal {
struct StorageTestAccess;
}

struct StateRecord {
  std::string key;
  std::string state;
  std::string aux;
};

class StateStore {
 public:
  // The state text of the record under `key`; absent when there is none or when the
  // lock is broken.
  std::optional<std::string> get_state(std::string_view key) const;

  // Stores StateRecord(key, state, aux), replacing any earlier record of `key`. Error:
  // cache storage "Falha de concorrência ao gravar estado" when the lock is broken or
  // breaks during this write; nothing is stored then.
  Status put_state(std::string_view key, std::string_view state, std::string_view aux);

 private:
  friend struct storage_internal::StorageTestAccess;

  mutable storage_internal::BreakableLock lock_;
  std::unordered_map<std::string, StateRecord, storage_internal::TextHash, std::equal_to<>> records_;
};

}  // namespace vantora
