#include "core/infrastructure/transport/caching_listing_transport.h"

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {

namespace {

// A leader whose coroutine was destroyed before its listing ended (its caller was
// cancelled): the callers that joined it must not wait forever.
constexpr char kAbandonedMessage[] = "Listagem de diretório abandonada antes de terminar: '";

// Wakes one caller awaiting a listing in flight. A concurrent channel may be sent to
// from any thread; its one-message buffer keeps a wake-up sent before the caller
// started to wait.
using Wakeup = asio::experimental::concurrent_channel<void(std::error_code, bool)>;

}  // namespace

// One listing in progress and the callers awaiting it.
struct CachingListingTransport::Flight {
  bool landed = false;
  std::optional<Result<Entries>> outcome;
  std::vector<std::shared_ptr<Wakeup>> waiters;
};

CachingListingTransport::CachingListingTransport(std::shared_ptr<Transport> inner, Clock::duration keep_for)
    : inner_(std::move(inner)), keep_for_(keep_for) {}

CachingListingTransport::~CachingListingTransport() = default;

asio::awaitable<Result<Bytes>> CachingListingTransport::fetch(std::string location) {
  co_return co_await inner_->fetch(std::move(location));
}

asio::awaitable<Status> CachingListingTransport::fetch_into(std::string location, ChunkSink sink) {
  co_return co_await inner_->fetch_into(std::move(location), std::move(sink));
}

void CachingListingTransport::land(const std::string& location, const std::shared_ptr<Flight>& flight,
                                   const Result<Entries>& outcome) {
  std::vector<std::shared_ptr<Wakeup>> waiters;
  {
    std::lock_guard lock(mutex_);
    if (flight->landed) return;
    flight->landed = true;
    flight->outcome = outcome;
    waiters = std::move(flight->waiters);
    flights_.erase(location);
    if (outcome.ok()) {
      const Clock::time_point now = Clock::now();
      // Expired listings go when a new one arrives, so the map holds at most the
      // directories listed within the last `keep_for_`.
      std::erase_if(kept_, [&](const auto& item) { return item.second.until <= now; });
      kept_.insert_or_assign(location, Kept{now + keep_for_, *outcome});
    }
  }
  for (auto& waiter : waiters) waiter->try_send(std::error_code(), true);
}

asio::awaitable<Result<CachingListingTransport::Entries>> CachingListingTransport::join(
    std::shared_ptr<Flight> flight) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  std::shared_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(mutex_);
    if (!flight->landed) {
      wakeup = std::make_shared<Wakeup>(executor, 1);
      flight->waiters.push_back(wakeup);
    }
  }
  if (wakeup) co_await wakeup->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  std::optional<Result<Entries>> outcome;
  {
    std::lock_guard lock(mutex_);
    outcome = flight->outcome;
  }
  co_return std::move(*outcome);
}

asio::awaitable<Result<CachingListingTransport::Entries>> CachingListingTransport::list(std::string location) {
  std::optional<Entries> kept_entries;
  std::shared_ptr<Flight> flight;
  bool leads = false;
  {
    std::lock_guard lock(mutex_);
    auto kept = kept_.find(location);
    if (kept != kept_.end() && Clock::now() < kept->second.until) {
      kept_entries = kept->second.entries;
    } else {
      if (kept != kept_.end()) kept_.erase(kept);
      auto [found, inserted] = flights_.try_emplace(location);
      if (inserted) found->second = std::make_shared<Flight>();
      flight = found->second;
      leads = inserted;
    }
  }
  if (kept_entries) co_return std::move(*kept_entries);
  if (!leads) {
    Result<Entries> joined = co_await join(std::move(flight));
    co_return joined;
  }

  // Lands the flight however this coroutine ends, destruction included.
  struct Landing {
    CachingListingTransport& cache;
    const std::string& location;
    const std::shared_ptr<Flight>& flight;
    ~Landing() { cache.land(location, flight, CoreError::transport_client(kAbandonedMessage + location + "'")); }
  } landing{*this, location, flight};
  Result<Entries> outcome = co_await inner_->list(location);
  land(location, flight, outcome);
  co_return outcome;
}

}  // namespace vantora
