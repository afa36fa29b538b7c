// Downloaded payloads kept on disk between runs and shared between processes.
//
// Each payload lives at root/<host>/<remote path> (download_cache_paths.h) with the facts
// of download_facts.h beside it. Writers put the payload and its facts under temporary
// names and rename them into place, so no reader ever opens half a file; a lock file per
// entry (an flock, as the snapshot catalogue takes) orders the writers and readers of one
// entry across processes, so a reader never pairs a new payload with old facts. A payload
// whose bytes no longer match its facts is removed when it is read.
//
// Thread-safe; every call does blocking file I/O and may wait on another process's lock
// while that process writes the same entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/storage/download_cache_paths.h"
#include "core/infrastructure/storage/download_facts.h"

namespace vantora {

struct CachedDownload {
  std::vector<std::uint8_t> payload;
  DownloadFacts facts;
};

class DownloadCache {
 public:
  // A cache under `root` (created when first written); locations without a host are
  // kept under `default_host`.
  DownloadCache(std::filesystem::path root, std::string default_host);

  const std::filesystem::path& root() const { return root_; }

  // The paths of `location`, or the validation error of a location the cache does not keep.
  Result<DownloadCachePaths> paths_of(std::string_view location) const;

  // The payload kept for the entry with its facts, or nothing when there is none, when its
  // facts are unreadable or when its bytes no longer match them (the entry is then
  // removed). Port I/O errors when the files cannot be read or removed.
  Result<std::optional<CachedDownload>> load(const DownloadCachePaths& entry) const;

  // Keeps `payload` for the entry, replacing what was there, with the server's
  // modification time. Creates the directories it needs. Port I/O errors.
  Result<DownloadFacts> store(const DownloadCachePaths& entry, std::span<const std::uint8_t> payload,
                              std::optional<std::int64_t> modified) const;

 private:
  std::filesystem::path root_;
  std::string default_host_;
};

}  // namespace vantora
