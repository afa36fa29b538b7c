// What an engine owns: the source registry and the ports, immutable once built and
// shared by every ingestion in progress.
#pragma once

#include <memory>

#include "core/infrastructure/transport/ftp_config.h"
#include "core/sources/registry.h"
#include "core/sources/source.h"

namespace vantora {

class StateStore;

struct EngineCore {
  SourceRegistry registry;
  EnginePorts ports;
  // The pipeline's handle on the ports' state store (the same object).
  std::shared_ptr<StateStore> state_store;
};

// The catalogue adapters, a transport that sends web locations over HTTPS and the others
// over FTP with `ftp` (the HTTPS transport takes the same deadline and retries), the
// decompressor with its tables, and empty stores.
std::shared_ptr<const EngineCore> make_engine_core(const FtpConfig& ftp = datasus_ftp_config());

}  // namespace vantora
