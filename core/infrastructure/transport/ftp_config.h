// Settings of the FTP transport, fixed when the transport is created.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infrastructure/transport/directory_listing.h"

namespace vantora {

// Defaults of the limits below. A server may trickle, stall or stream without end;
// together these make every attempt end, and bound the memory it takes.
inline constexpr std::chrono::seconds kDefaultFtpTimeout{30};
inline constexpr std::uint64_t kDefaultFtpMaxRetries = 3;
inline constexpr std::uint64_t kDefaultMinRate = 1024;
inline constexpr std::chrono::seconds kDefaultMinRateWindow{60};
inline constexpr std::uint64_t kDefaultMaxDownloadBytes = std::uint64_t{4} << 30;

struct FtpConfig {
  // Used when a location names no host.
  std::string host;
  // Three limits in one value:
  //  - connecting (name lookup included) and the command dialogue up to the start of
  //    the transfer end within `timeout` of the attempt's start;
  //  - during the transfer, the longest silence tolerated on the data connection;
  //  - the final reply after the data arrives within `timeout` of the data's end,
  //    however the server spreads its bytes.
  std::chrono::nanoseconds timeout;
  // Attempts after the first one. A file the server says is not there (550) is not
  // asked for again.
  std::uint64_t max_retries;
  // Control port.
  std::uint16_t port;
  // Bytes per second the transfer must average over every `min_rate_window` once it
  // has run that long; a slower attempt is abandoned. Zero turns the floor off.
  std::uint64_t min_rate = kDefaultMinRate;
  std::chrono::nanoseconds min_rate_window = kDefaultMinRateWindow;
  // Most bytes one file may have. A transfer longer than the size the server
  // announced (SIZE, or the RETR reply) by more than a small margin is refused
  // sooner; see size_margin() in size_bound.h.
  std::uint64_t max_download_bytes = kDefaultMaxDownloadBytes;
  // Bounds on one directory listing: its bytes on the data connection and its entries.
  ftp::ListingLimits listing_limits;
};

// The public DATASUS server the engine downloads from.
inline constexpr std::string_view kDatasusFtpHost = "ftp.datasus.gov.br";
inline constexpr std::uint16_t kDatasusFtpPort = 21;
inline constexpr std::chrono::seconds kDatasusFtpTimeout = kDefaultFtpTimeout;
inline constexpr std::uint64_t kDatasusFtpMaxRetries = kDefaultFtpMaxRetries;

inline FtpConfig datasus_ftp_config() {
  return FtpConfig{std::string(kDatasusFtpHost), kDatasusFtpTimeout, kDatasusFtpMaxRetries, kDatasusFtpPort};
}

}  // namespace vantora
