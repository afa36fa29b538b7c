// The engine's transport: an anonymous, passive-mode FTP client that downloads one
// file into memory, with a time limit per attempt and a fixed number of retries.
#pragma once

#include <string>

#include <asio/awaitable.hpp>

#include "core/infrastructure/transport/ftp_config.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

// fetch(location) accepts "ftp://host/path", "/path" or "path"; the last two use
// the configured host. One call makes up to 1 + max_retries attempts, pausing
// 200, 400, 800 ms ... before the second, third, fourth ... of them. An attempt:
//
//   connect to host:port   greeting 220   USER anonymous (230 done, 331 then PASS)
//   TYPE I (200)   PASV (227)   data connection to host:<announced port>
//   RETR /path (150 or 125)   read data to its end   final reply (226 or 250)
//
// The data connection goes to the control host whatever address the PASV reply
// announces. Connecting and the dialogue up to the start of the transfer must end
// within `timeout` of the attempt's start; during the transfer the same `timeout`
// bounds each silence of the server. Once every attempt has failed, the call
// returns a transport client error carrying the last attempt's error text.
//
// The transport is immutable: several fetches may run at once, on any executor,
// including an io_context run by several threads.
class FtpTransport final : public Transport {
 public:
  explicit FtpTransport(FtpConfig config);

  asio::awaitable<Result<Bytes>> fetch(std::string location) override;

  const FtpConfig& config() const noexcept { return config_; }

 private:
  FtpConfig config_;
};

}  // namespace vantora
