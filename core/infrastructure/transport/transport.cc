/*
 * Default behaviour for transports: listing is refused, and fetch_into is built on fetch.
 */
#include "core/infrastructure/transport/transport.h"

namespace vantora {

asio::awaitable<Result<std::vector<ftp::ListingEntry>>> Transport::list(std::string location) {
  co_return CoreError::transport_client("Este transporte não lista diretórios: '" + location + "'");
}

asio::awaitable<Status> Transport::fetch_into(std::string location, ChunkSink sink) {
  Result<Bytes> whole = co_await fetch(std::move(location));
  if (!whole.ok()) co_return std::move(whole).error();
  // The sink's status is returned unchanged, and so is an error from fetch.
  co_return sink(whole.value());
}

}  // namespace vantora
