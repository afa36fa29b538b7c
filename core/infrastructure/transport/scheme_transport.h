// The engine's one transport port over several protocols: each location goes to the
// transport of its scheme. "https://" and "http://" go to HTTPS (libcurl); "ftp://" and a
// location without a scheme go to FTP.
#pragma once

#include <memory>
#include <string>

#include "core/infrastructure/transport/transport.h"

namespace vantora {

class SchemeTransport final : public Transport {
 public:
  SchemeTransport(std::shared_ptr<Transport> ftp, std::shared_ptr<Transport> https)
      : ftp_(std::move(ftp)), https_(std::move(https)) {}

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;
  asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink) override;
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override;

 private:
  std::shared_ptr<Transport> ftp_;
  std::shared_ptr<Transport> https_;
};

// True when `location` names the web: its scheme is https or http, in any case.
bool is_web_location(std::string_view location);

}  // namespace vantora
