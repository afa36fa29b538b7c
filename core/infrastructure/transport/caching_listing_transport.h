// A transport that keeps each directory's listing for a while, so that a request over
// hundreds of files of one directory lists it once.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/infrastructure/transport/transport.h"

namespace vantora {

// Decorates the engine's transport: fetch and fetch_into go straight through; list(location) answers
// from a listing of the same location taken within `keep_for`, or joins a listing of it
// already in flight (every caller awaits that one and gets its outcome), or lists
// through the inner transport. A failure is handed to the callers that awaited it and
// then forgotten, so the next call lists again. Locations are keys as given: "/a/" and
// "ftp://host/a/" are two directories to the cache.
//
// Thread-safe: calls may run at once on several threads. The lock is held only to
// read or change the maps, never across an await; callers that wait resume on their
// own executors.
class CachingListingTransport final : public Transport {
 public:
  using Entries = std::vector<ftp::ListingEntry>;
  using Clock = std::chrono::steady_clock;

  // DATASUS republishes a directory a few times a month; minutes of staleness cost
  // nothing, and one request rarely runs longer than that.
  static constexpr std::chrono::minutes kDefaultKeepFor{5};

  explicit CachingListingTransport(std::shared_ptr<Transport> inner, Clock::duration keep_for = kDefaultKeepFor);
  ~CachingListingTransport() override;

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;
  asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink) override;
  asio::awaitable<Result<Entries>> list(std::string location) override;

 private:
  struct Flight;
  struct Kept {
    Clock::time_point until;
    Entries entries;
  };

  // Hands `outcome` to every caller awaiting `flight`, keeps it when it is a listing.
  void land(const std::string& location, const std::shared_ptr<Flight>& flight, const Result<Entries>& outcome);
  asio::awaitable<Result<Entries>> join(std::shared_ptr<Flight> flight);

  std::shared_ptr<Transport> inner_;
  Clock::duration keep_for_;
  std::mutex mutex_;
  std::unordered_map<std::string, Kept> kept_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
};

}  // namespace vantora
