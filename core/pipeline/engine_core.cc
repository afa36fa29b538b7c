#include "core/pipeline/engine_core.h"

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/infrastructure/storage/memory_cache.h"
#include "core/infrastructure/storage/state_store.h"
#include "core/infrastructure/transport/ftp_transport.h"
#include "core/infrastructure/transport/https_transport.h"
#include "core/infrastructure/transport/scheme_transport.h"
#include "core/sources/api_keys.h"

namespace vantora {

std::shared_ptr<const EngineCore> make_engine_core(const EngineOptions& options) {
  auto core = std::make_shared<EngineCore>();
  core->registry = make_catalogue_registry();
  auto state_store = std::make_shared<StateStore>();
  // The web transport takes the same limits as FTP: one set of settings per engine.
  HttpsConfig https;
  https.timeout = options.ftp.timeout;
  https.max_retries = options.ftp.max_retries;
  https.min_rate = options.ftp.min_rate;
  https.min_rate_window = options.ftp.min_rate_window;
  https.max_download_bytes = options.ftp.max_download_bytes;
  https.origin_keys.assign(web_service_keys().begin(), web_service_keys().end());
  std::shared_ptr<Transport> transport = std::make_shared<CachingListingTransport>(
      std::make_shared<SchemeTransport>(std::make_shared<FtpTransport>(options.ftp),
                                        std::make_shared<HttpsTransport>(std::move(https))),
      options.listing_keep_for);
  if (options.cache_dir) {
    // Below the cache, the listing cache: the cache lists a file's directory before each
    // fetch, and a request over many files of one directory lists it once.
    core->download_cache = std::make_shared<CachingTransport>(
        std::move(transport), std::make_shared<DownloadCache>(*options.cache_dir, options.ftp.host));
    transport = core->download_cache;
  }
  core->ports = EnginePorts{
      std::move(transport),
      std::make_shared<DbcDecompressor>(),
      std::make_shared<MemoryCache>(),
      state_store,
  };
  core->state_store = std::move(state_store);
  core->connections_per_host = options.connections_per_host;
  return core;
}

}  // namespace vantora
