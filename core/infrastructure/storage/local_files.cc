/*
 * Expands the caller's entries into a list of existing files, using glob(3) for patterns and
 * stat(2) to tell a missing file from other failures. It also reads a file whole through
 * read_whole_file. expand_local_paths and read_local_file report a missing file with the same
 * kLocalFileMissing error.
 */
#include "core/infrastructure/storage/local_files.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/infrastructure/storage/file_io_internal.h"

namespace vantora {

namespace {

CoreError missing(const std::string& entry) {
  return CoreError(ErrorKind::kPortIo, "Arquivo local não encontrado: " + entry)
      .with_cause(ErrorCause::kLocalFileMissing);
}

bool is_pattern(const std::string& entry) { return entry.find_first_of("*?[") != std::string::npos; }

// Only ENOENT counts as missing; a stat that fails for another reason, such as no permission,
// returns false and leaves that failure to the later read.
bool absent(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

Result<std::vector<std::string>> expand_local_paths(std::span<const std::string> entries) {
  if (entries.empty()) return CoreError::validation("Nenhum arquivo informado");
  std::vector<std::string> paths;
  // Duplicates are found by exact text, so "a.csv" and "./a.csv" are both kept.
  auto add = [&](std::string path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  };
  for (const std::string& entry : entries) {
    if (!is_pattern(entry)) {
      // The first missing entry ends the whole expansion; no partial list is returned.
      if (absent(entry)) return missing(entry);
      add(entry);
      continue;
    }
    glob_t matches{};
    // Without GLOB_NOCHECK, a pattern that matches nothing fails with GLOB_NOMATCH instead of
    // returning itself.
    const int outcome = ::glob(entry.c_str(), 0, nullptr, &matches);  // glob sorts by name
    if (outcome != 0) {
      ::globfree(&matches);
      if (outcome == GLOB_NOMATCH) return missing(entry);
      return CoreError(ErrorKind::kPortIo, entry + ": " + std::strerror(errno));
    }
    for (std::size_t i = 0; i < matches.gl_pathc; ++i) add(matches.gl_pathv[i]);
    ::globfree(&matches);
  }
  return paths;
}

Result<std::vector<std::uint8_t>> read_local_file(const std::string& path) {
  if (absent(path)) return missing(path);
  Result<std::string> content = storage_internal::read_whole_file(path);
  if (!content.ok()) {
    return CoreError(ErrorKind::kPortIo, path + ": " + content.error().detail());
  }
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

std::string file_uri(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored).lexically_normal();
  return "file://" + absolute.string();
}

}  // namespace vantora
