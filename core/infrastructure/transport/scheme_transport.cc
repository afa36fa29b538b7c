/*
 * Routes every call by scheme: http and https go to the HTTPS transport, and everything else,
 * including ftp, no scheme and any other scheme, goes to FTP.
 */
#include "core/infrastructure/transport/scheme_transport.h"

#include "core/domain/ascii_case.h"

namespace vantora {

bool is_web_location(std::string_view location) {
  const std::size_t colon = location.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = location.substr(0, colon);
  return equals_ignoring_ascii_case(scheme, "https") || equals_ignoring_ascii_case(scheme, "http");
}

asio::awaitable<Result<Bytes>> SchemeTransport::fetch(std::string location) {
  // Each call chooses again, so a single SchemeTransport serves both kinds of location.
  Transport& chosen = is_web_location(location) ? *https_ : *ftp_;
  co_return co_await chosen.fetch(std::move(location));
}

asio::awaitable<Status> SchemeTransport::fetch_into(std::string location, ChunkSink sink) {
  Transport& chosen = is_web_location(location) ? *https_ : *ftp_;
  co_return co_await chosen.fetch_into(std::move(location), std::move(sink));
}

asio::awaitable<Result<std::vector<ftp::ListingEntry>>> SchemeTransport::list(std::string location) {
  Transport& chosen = is_web_location(location) ? *https_ : *ftp_;
  co_return co_await chosen.list(std::move(location));
}

}  // namespace vantora
