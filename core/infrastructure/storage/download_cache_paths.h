// Where the download cache keeps a remote file: root/<host>/<remote path>, with the
// cache's own files for it (facts, lock, partial writes) beside it under names that begin
// with a dot, which no cached file can have.
//
// A location is a server's text, and the cache turns it into a path on this machine, so
// every part of it must stay one directory below its parent: an empty part, ".", "..",
// any part that begins with a dot, a backslash or a NUL makes the location one the cache
// does not keep. So do a query ("?") or a fragment ("#"), which name a response rather
// than a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

struct DownloadCachePaths {
  std::filesystem::path file;     // the payload
  std::filesystem::path facts;    // its size, modification time and digest
  std::filesystem::path lock;     // the name handed to the per-entry lock (".lock" is appended)
  std::filesystem::path partial;  // the prefix of temporary names while a file is written
};

// The paths of `location` under `root`. A location is "scheme://host/path" or, for the
// engine's default server `default_host`, "/path". A location the cache does not keep is
// a validation error "Local fora do cache de downloads: '{location}'".
Result<DownloadCachePaths> download_cache_paths(const std::filesystem::path& root, std::string_view location,
                                                std::string_view default_host);

// The text of the refusal above.
std::string outside_download_cache_message(std::string_view location);

}  // namespace vantora
