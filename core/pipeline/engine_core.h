// What an engine owns: the source registry and the ports, immutable once built and
// shared by every ingestion in progress; and the options it is built with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/infrastructure/transport/caching_listing_transport.h"
#include "core/infrastructure/transport/caching_transport.h"
#include "core/infrastructure/transport/ftp_config.h"
#include "core/sources/registry.h"
#include "core/sources/source.h"

namespace vantora {

class StateStore;

// What a caller may choose about an engine, fixed when it is built. A default-made
// value is the engine as it runs without options; a new option is a new field with
// that default.
struct EngineOptions {
  // Downloads: the server used when a location names none, and the limits that make
  // every download end (timeout, min_rate over min_rate_window, max_download_bytes,
  // max_retries; see FtpConfig).
  FtpConfig ftp = datasus_ftp_config();
  // How long a directory's listing is reused before the server is asked again.
  CachingListingTransport::Clock::duration listing_keep_for = CachingListingTransport::kDefaultKeepFor;
  // Downloads in flight at once for a request of many files: each one connection.
  std::size_t connections_per_host = 4;
  // Where downloaded payloads are kept between runs (caching_transport.h); none keeps nothing.
  std::optional<std::filesystem::path> cache_dir;
};

struct EngineCore {
  SourceRegistry registry;
  EnginePorts ports;
  // The pipeline's handle on the ports' state store (the same object).
  std::shared_ptr<StateStore> state_store;
  std::size_t connections_per_host = 4;
  // The download cache in front of the transport (ports.transport is this object), or
  // null when the engine keeps no downloads.
  std::shared_ptr<CachingTransport> download_cache;
};

// The catalogue adapters, a transport that sends web locations over HTTPS and the others
// over FTP, both with the limits of `options.ftp`, behind one listing cache kept for
// `options.listing_keep_for`, and in front of it the download cache of `options.cache_dir`
// when there is one; the decompressor with its tables, and empty stores.
std::shared_ptr<const EngineCore> make_engine_core(const EngineOptions& options = {});

}  // namespace vantora
