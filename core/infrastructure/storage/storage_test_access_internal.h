// Test-only access to the stores' locks: breaks a lock the way a real fault does, by a
// write that throws while holding it. Not part of the stores' interface.
#pragma once

#include <stdexcept>
#include <string_view>

#include "core/infrastructure/storage/catalog_locks_internal.h"
#include "core/infrastructure/storage/hive_parquet_store.h"
#include "core/infrastructure/storage/memory_cache.h"
#include "core/infrastructure/storage/state_store.h"

namespace vantora::storage_internal {

struct StorageTestAccess {
  static void fault_while_writing(MemoryCache& cache) { throw_under(cache.lock_); }
  static void fault_while_writing(StateStore& store) { throw_under(store.lock_); }
  static void fault_while_writing(HiveParquetStore& store, std::string_view dataset_id) {
    throw_under(catalog_lock(store.catalog_path(dataset_id)));
  }

 private:
  static void throw_under(BreakableLock& lock) {
    (void)lock.write([] { throw std::runtime_error("falha simulada durante a escrita"); });
  }
};

}  // namespace vantora::storage_internal
