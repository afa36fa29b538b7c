/*
 * Maps a download location to its files under the cache root. Split_location separates the host
 * from the path, and each slash-separated name must pass is_storable_name. The last name becomes
 * the file, and its three dot-prefixed siblings sit in the same directory. Any location that fails
 * a check gets the same validation error.
 */
#include "core/infrastructure/storage/download_cache_paths.h"

#include <vector>

#include "core/infrastructure/storage/utf8_internal.h"

namespace vantora {

using storage_internal::lossy_utf8;

namespace {

// One directory or file name as the cache writes it. Names beginning with a dot are the
// cache's own (and "." and ".." would leave the directory).
bool is_storable_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  // The explicit length 3 keeps the NUL among the searched characters; a view built from the
  // literal alone would end at it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The host and the path after it, or nothing when the location has neither form.
bool split_location(std::string_view location, std::string_view default_host, std::string_view* host,
                    std::string_view* path) {
  const std::size_t scheme_end = location.find("://");
  if (scheme_end == std::string_view::npos) {
    // Without a scheme, only an absolute path is kept, under the default host: "/a/b.csv" gives
    // the default host and "a/b.csv".
    if (!location.starts_with('/')) return false;
    *host = default_host;
    *path = location.substr(1);
    return true;
  }
  const std::string_view rest = location.substr(scheme_end + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  *host = rest.substr(0, slash);
  *path = rest.substr(slash + 1);
  return true;
}

}  // namespace

std::string outside_download_cache_message(std::string_view location) {
  return "Local fora do cache de downloads: '" + lossy_utf8(location) + "'";
}

Result<DownloadCachePaths> download_cache_paths(const std::filesystem::path& root, std::string_view location,
                                                std::string_view default_host) {
  const auto refuse = [&] { return CoreError::validation(outside_download_cache_message(location)); };
  std::string_view host;
  std::string_view path;
  if (location.find_first_of("?#") != std::string_view::npos) return refuse();
  if (!split_location(location, default_host, &host, &path)) return refuse();
  if (!is_storable_name(host)) return refuse();

  std::vector<std::string_view> names;
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!is_storable_name(name)) return refuse();
    names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }

  std::filesystem::path directory = root / std::string(host);
  for (std::size_t i = 0; i + 1 < names.size(); ++i) directory /= std::string(names[i]);
  const std::string file(names.back());
  return DownloadCachePaths{directory / file, directory / ("." + file + ".facts.json"), directory / ("." + file),
                            directory / ("." + file + ".part")};
}

}  // namespace vantora
