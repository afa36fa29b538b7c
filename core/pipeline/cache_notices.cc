/*
 * Turns download-cache events into flags on a shared CacheUseLog and into notices for the user.
 * The observer that cache_notices returns records each event first, then prints a warning for a
 * copy served offline or a payload that could not be stored; a plain reuse prints nothing.
 */
#include "core/pipeline/cache_notices.h"

#include <utility>

#include "core/pipeline/notices.h"

namespace vantora {

void CacheUseLog::add(CacheUse::Kind kind) {
  // Flags only ever go from false to true; a kNotStored event sets neither flag.
  if (kind == CacheUse::Kind::kReused) reused_.store(true);
  if (kind == CacheUse::Kind::kServedOffline) served_offline_.store(true);
}

CacheObserver cache_notices(std::string source_id, std::shared_ptr<CacheUseLog> log) {
  return [source_id = std::move(source_id), log = std::move(log)](const CacheUse& use) {
    log->add(use.kind);
    switch (use.kind) {
      case CacheUse::Kind::kReused:
        break;
      case CacheUse::Kind::kServedOffline:
        print_notice("⚠ [Vantora] Servidor inacessível. Servindo cópia do cache de downloads para '" + source_id +
                     "': " + use.location);
        break;
      case CacheUse::Kind::kNotStored:
        print_notice("⚠ [Vantora] Não foi possível guardar no cache de downloads: " + use.location + " (" +
                     use.detail + ")");
        break;
    }
  };
}

}  // namespace vantora
