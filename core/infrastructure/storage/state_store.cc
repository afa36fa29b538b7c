#include "core/infrastructure/storage/state_store.h"

namespace vantora {

namespace {

constexpr std::string_view kWriteFailure = "Falha de concorrência ao gravar estado";

}  // namespace

std::optional<std::string> StateStore::get_state(std::string_view key) const {
  auto found = lock_.read([&]() -> std::optional<std::string> {
    const auto entry = records_.find(key);
    if (entry == records_.end()) return std::nullopt;
    return entry->second.state;
  });
  if (!found) return std::nullopt;
  return std::move(*found);
}

Status StateStore::put_state(std::string_view key, std::string_view state, std::string_view aux) {
  StateRecord record{std::string(key), std::string(state), std::string(aux)};
  std::string map_key(key);
  const auto outcome = lock_.write([&] { records_.insert_or_assign(std::move(map_key), std::move(record)); });
  if (outcome != storage_internal::WriteOutcome::kDone) return CoreError::cache_storage(std::string(kWriteFailure));
  return ok_status();
}

}  // namespace vantora
