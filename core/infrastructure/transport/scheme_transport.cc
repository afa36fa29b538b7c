#include "core/infrastructure/transport/scheme_transport.h"

namespace vantora {

bool is_web_location(std::string_view location) {
  const std::size_t colon = location.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = location.substr(0, colon);
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char lower = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (lower != b[i]) return false;
    }
    return true;
  };
  return same(scheme, "https") || same(scheme, "http");
}

asio::awaitable<Result<Bytes>> SchemeTransport::fetch(std::string location) {
  Transport& chosen = is_web_location(location) ? *https_ : *ftp_;
  co_return co_await chosen.fetch(std::move(location));
}

}  // namespace vantora
