#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/infrastructure/storage/catalog_locks_internal.h"

namespace vantora::storage_internal {

namespace {

std::string lock_key(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
  if (error) {
    key = std::filesystem::absolute(path, error);
    if (error) key = path;
    key = key.lexically_normal();
  }
  return key.native();
}

}  // namespace

BreakableLock& catalog_lock(const std::filesystem::path& catalog_path) {
  // Leaked on purpose: store instances may still be in use while static objects are
  // destroyed at exit.
  static auto* registry_mutex = new std::mutex;
  static auto* registry = new std::unordered_map<std::string, std::unique_ptr<BreakableLock>>;

  std::string key = lock_key(catalog_path);
  std::lock_guard guard(*registry_mutex);
  auto& lock = (*registry)[std::move(key)];
  if (!lock) lock = std::make_unique<BreakableLock>();
  return *lock;
}

}  // namespace vantora::storage_internal
