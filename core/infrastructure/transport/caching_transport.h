// A transport that keeps every payload it downloads in a DownloadCache and serves it
// again instead of downloading it, while the server's listing shows the same file.
//
// fetch(location), for a location the cache keeps:
//  1. An FTP location's directory is listed (through the inner transport, whose listing
//     cache answers most of these). When the listing shows the file with the size and
//     modification time recorded for the cached copy, and the copy still matches its
//     digest, the copy is the answer and nothing is downloaded.
//  2. When the listing fails for another reason than "not there", the server is taken
//     to be unreachable: a cached copy is served as it is, and said to be.
//  3. Otherwise the file is downloaded and, when that succeeds, stored with the
//     modification time the listing gave (none for web locations, which cannot be
//     listed). When the download fails for another reason than "not there", a cached
//     copy is served as in 2.
// A location the cache does not keep (download_cache_paths.h) and every list() go
// straight to the inner transport. A file the server says it does not have is never
// answered from the cache.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/infrastructure/storage/download_cache.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

// What the cache did for one fetch, for the caller to report.
struct CacheUse {
  enum class Kind {
    kReused,         // the server's listing confirmed the cached copy; nothing was downloaded
    kServedOffline,  // the server could not be reached; the cached copy was served unconfirmed
    kNotStored,      // the payload was downloaded but could not be kept
  };
  Kind kind;
  std::string location;
  // kServedOffline: what the server answered; kNotStored: why the payload was not kept.
  std::string detail;
};

// Called on the runtime's worker threads, possibly from several at once.
using CacheObserver = std::function<void(const CacheUse&)>;

class CachingTransport final : public Transport {
 public:
  CachingTransport(std::shared_ptr<Transport> inner, std::shared_ptr<const DownloadCache> cache,
                   CacheObserver observer = {});

  // The same cache over the same transport, reporting to `observer`: one per caller that
  // wants to hear what the cache did for its own fetches.
  std::shared_ptr<CachingTransport> observed_by(CacheObserver observer) const;

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override;

 private:
  // The copy kept for `entry`, or nothing; an unreadable cache is an empty one.
  std::optional<CachedDownload> cached(const DownloadCachePaths& entry) const;
  void report(CacheUse::Kind kind, const std::string& location, std::string detail) const;

  std::shared_ptr<Transport> inner_;
  std::shared_ptr<const DownloadCache> cache_;
  CacheObserver observer_;
};

}  // namespace vantora
