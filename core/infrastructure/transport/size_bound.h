// How many bytes one transfer may bring, and how a transfer that brings more, or a
// file announced larger than allowed, is reported.
#pragma once

#include <cstdint>
#include <optional>

#include "core/domain/error.h"

namespace vantora {

// How far a transfer may run past the size the server announced: a file republished
// between SIZE and RETR grows a little, an endless stream does not stop.
constexpr std::uint64_t size_margin(std::uint64_t announced) noexcept { return announced / 64 + 64 * 1024; }

// The most bytes a transfer may bring: the announced size plus its margin, never
// more than `max_download_bytes`.
constexpr std::uint64_t transfer_limit(std::optional<std::uint64_t> announced,
                                       std::uint64_t max_download_bytes) noexcept {
  if (!announced || *announced >= max_download_bytes) return max_download_bytes;
  const std::uint64_t margin = size_margin(*announced);
  return max_download_bytes - *announced <= margin ? max_download_bytes : *announced + margin;
}

// A transfer that went past transfer_limit(announced, max_download_bytes): names the
// announced size when that was the bound, else the cap.
CoreError transfer_too_large(std::optional<std::uint64_t> announced, std::uint64_t max_download_bytes);

// A file announced larger than `max_download_bytes`, refused before its transfer.
CoreError announced_too_large(std::uint64_t announced, std::uint64_t max_download_bytes);

}  // namespace vantora
