#include "core/infrastructure/transport/transport.h"

namespace vantora {

asio::awaitable<Result<std::vector<ftp::ListingEntry>>> Transport::list(std::string location) {
  co_return CoreError::transport_client("Este transporte não lista diretórios: '" + location + "'");
}

}  // namespace vantora
