/*
 * Wraps an inner transport so that fetch can answer from a DownloadCache, while list passes
 * straight through. fetch first asks the cache for the location's paths. For FTP locations it then
 * lists the file's directory and matches the file in that listing by name. The listing entry
 * decides whether the cached copy is reused, and it also supplies the modification time stored
 * with a fresh download. Cache read errors count as "no copy", and store errors are only reported,
 * so the cache never turns a good download into a failure.
 */
#include "core/infrastructure/transport/caching_transport.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/domain/ascii_case.h"
#include "core/infrastructure/transport/scheme_transport.h"

namespace vantora {

namespace {

// The directory listing that holds `location`'s file: the location up to its last "/".
std::string directory_of(const std::string& location) { return location.substr(0, location.rfind('/') + 1); }

// The listing's entry for `location`'s file. DATASUS's server answers names in any case,
// and its listing may spell a name otherwise than the request did.
std::optional<ftp::ListingEntry> listed_entry(const std::vector<ftp::ListingEntry>& entries,
                                              const std::string& location) {
  // When the location holds no '/', rfind gives npos and npos + 1 wraps to 0, so the whole
  // location is taken as the name.
  const std::string_view name = std::string_view(location).substr(location.rfind('/') + 1);
  const auto is_file = [&](const ftp::ListingEntry& entry, bool exact) {
    return !entry.is_directory && (exact ? entry.name == name : equals_ignoring_ascii_case(entry.name, name));
  };
  // The exact spelling is tried over the whole listing before any case-insensitive match. If both
  // "A.DBC" and "a.dbc" are listed, a request for "a.dbc" gets its own entry. Directories never
  // match in either pass.
  for (bool exact : {true, false}) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return is_file(e, exact); });
    if (found != entries.end()) return *found;
  }
  return std::nullopt;
}

// Whether `listed` shows the file the cache recorded: both facts given and equal.
bool unchanged(const ftp::ListingEntry& listed, const DownloadFacts& facts) {
  // If the listing lacks a size or a time, or the copy has no recorded time, the result is false.
  // Such a copy is never reused on the listing's word; it can only be served offline.
  return listed.size && listed.modified && facts.modified && *listed.size == facts.size &&
         *listed.modified == *facts.modified;
}

// Only kNotPublished means "not there"; every other cause is taken as the server being
// unreachable.
bool said_not_there(const CoreError& error) { return error.cause() == ErrorCause::kNotPublished; }

}  // namespace

CachingTransport::CachingTransport(std::shared_ptr<Transport> inner, std::shared_ptr<const DownloadCache> cache,
                                   CacheObserver observer)
    : inner_(std::move(inner)), cache_(std::move(cache)), observer_(std::move(observer)) {}

// The new object shares inner_ and cache_ with this one; this object's observer is left as it was.
std::shared_ptr<CachingTransport> CachingTransport::observed_by(CacheObserver observer) const {
  return std::make_shared<CachingTransport>(inner_, cache_, std::move(observer));
}

// A load error is dropped here, so a broken cache entry behaves like a missing one.
std::optional<CachedDownload> CachingTransport::cached(const DownloadCachePaths& entry) const {
  Result<std::optional<CachedDownload>> loaded = cache_->load(entry);
  if (!loaded.ok()) return std::nullopt;
  return std::move(loaded).value();
}

// With no observer set, reports are simply dropped.
void CachingTransport::report(CacheUse::Kind kind, const std::string& location, std::string detail) const {
  if (observer_) observer_(CacheUse{kind, location, std::move(detail)});
}

asio::awaitable<Result<Bytes>> CachingTransport::fetch(std::string location) {
  // When paths_of fails, the location is one the cache does not keep, so it goes straight to the
  // inner transport.
  Result<DownloadCachePaths> entry = cache_->paths_of(location);
  if (!entry.ok()) co_return co_await inner_->fetch(std::move(location));

  std::optional<ftp::ListingEntry> listed;
  // Web locations skip the listing, so `listed` stays empty and the payload is stored without a
  // modification time.
  if (!is_web_location(location)) {
    // A named variable, not a temporary of the co_await expression: GCC 12 destroys such
    // temporaries twice when they own memory.
    std::string directory = directory_of(location);
    Result<std::vector<ftp::ListingEntry>> listing = co_await inner_->list(std::move(directory));
    if (listing.ok()) {
      listed = listed_entry(*listing, location);
      if (listed) {
        std::optional<CachedDownload> copy = cached(*entry);
        // A listed file whose size or time differs from the copy's falls through to a download,
        // and that download replaces the copy.
        if (copy && unchanged(*listed, copy->facts)) {
          report(CacheUse::Kind::kReused, location, {});
          co_return std::move(copy->payload);
        }
      }
    } else if (!said_not_there(listing.error())) {
      if (std::optional<CachedDownload> copy = cached(*entry)) {
        report(CacheUse::Kind::kServedOffline, location, listing.error().display());
        co_return std::move(copy->payload);
      }
    }
  }

  // `location` is not moved here, because it is still needed for report() and the store below.
  Result<Bytes> fetched = co_await inner_->fetch(location);
  if (fetched.ok()) {
    const std::optional<std::int64_t> modified = listed ? listed->modified : std::nullopt;
    // A store failure is only reported as kNotStored; the downloaded payload is still returned.
    Result<DownloadFacts> stored = cache_->store(*entry, *fetched, modified);
    if (!stored.ok()) report(CacheUse::Kind::kNotStored, location, stored.error().display());
    co_return fetched;
  }
  // A download that failed as "not there" is returned as it is, even when a copy exists.
  if (!said_not_there(fetched.error())) {
    if (std::optional<CachedDownload> copy = cached(*entry)) {
      report(CacheUse::Kind::kServedOffline, location, fetched.error().display());
      co_return std::move(copy->payload);
    }
  }
  co_return fetched;
}

// Lists are not cached here.
asio::awaitable<Result<std::vector<ftp::ListingEntry>>> CachingTransport::list(std::string location) {
  co_return co_await inner_->list(std::move(location));
}

}  // namespace vantora
