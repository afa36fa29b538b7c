// What the download cache did for one ingestion: the notices it gives, and what its
// provenance record says.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/infrastructure/transport/caching_transport.h"

namespace vantora {

// Which uses of the cache an ingestion saw; written from any worker thread.
class CacheUseLog {
 public:
  void add(CacheUse::Kind kind);
  // Some payload came from the cache, confirmed unchanged by the server's listing.
  bool reused() const { return reused_.load(); }
  // Some payload came from the cache because the server could not be reached.
  bool served_offline() const { return served_offline_.load(); }

 private:
  std::atomic<bool> reused_{false};
  std::atomic<bool> served_offline_{false};
};

// Logs every use in `log`, and warns when a copy is served without the server's word
// ("⚠ [Vantora] Servidor inacessível. Servindo cópia do cache de downloads para
// '{source_id}': {location}") or when a payload could not be kept ("⚠ [Vantora] Não foi
// possível guardar no cache de downloads: {location} ({detail})").
CacheObserver cache_notices(std::string source_id, std::shared_ptr<CacheUseLog> log);

}  // namespace vantora
