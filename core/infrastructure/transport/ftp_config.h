// Settings of the FTP transport, fixed when the transport is created.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantora {

struct FtpConfig {
  // Used when a location names no host.
  std::string host;
  // Limit for connecting and for the command dialogue of one attempt; during the
  // transfer, the longest silence tolerated on the connections.
  std::chrono::nanoseconds timeout;
  // Attempts after the first one.
  std::uint64_t max_retries;
  // Control port.
  std::uint16_t port;
};

// The public DATASUS server the engine downloads from.
inline constexpr std::string_view kDatasusFtpHost = "ftp.datasus.gov.br";
inline constexpr std::uint16_t kDatasusFtpPort = 21;
inline constexpr std::chrono::seconds kDatasusFtpTimeout{30};
inline constexpr std::uint64_t kDatasusFtpMaxRetries = 3;

inline FtpConfig datasus_ftp_config() {
  return FtpConfig{std::string(kDatasusFtpHost), kDatasusFtpTimeout, kDatasusFtpMaxRetries, kDatasusFtpPort};
}

}  // namespace vantora
