#include "core/pipeline/engine_core.h"

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/infrastructure/storage/memory_cache.h"
#include "core/infrastructure/storage/state_store.h"
#include "core/infrastructure/transport/ftp_transport.h"

namespace vantora {

std::shared_ptr<const EngineCore> make_engine_core(const EngineOptions& options) {
  auto core = std::make_shared<EngineCore>();
  core->registry = make_catalogue_registry();
  auto state_store = std::make_shared<StateStore>();
  core->ports = EnginePorts{
      std::make_shared<FtpTransport>(options.ftp),
      std::make_shared<DbcDecompressor>(),
      std::make_shared<MemoryCache>(),
      state_store,
  };
  core->state_store = std::move(state_store);
  return core;
}

}  // namespace vantora
