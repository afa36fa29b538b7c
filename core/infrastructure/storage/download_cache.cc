/*
 * Reads and writes cache entries under the per-entry CatalogFileLock. Store writes the payload and
 * its facts to temporary files outside the lock, then takes the lock and renames both into place,
 * payload first. Load checks that the facts file exists, then takes the lock and reads the facts
 * and the payload. It discards an entry whose facts do not parse, whose payload cannot be read or
 * whose bytes do not match. Each failure in store after a temporary file exists removes the
 * temporary files it made.
 */
#include "core/infrastructure/storage/download_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "core/infrastructure/storage/catalog_file_lock_internal.h"
#include "core/infrastructure/storage/file_io_internal.h"

namespace vantora {

namespace {

namespace fs = std::filesystem;
using storage_internal::CatalogFileLock;

// Removes `path`; a file already gone is not an error.
Status remove_if_present(const fs::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return ok_status();
  return CoreError::port_io_errno(errno);
}

// A name beside `prefix` that no other writer, in this process or another, picks.
fs::path temporary_name(const fs::path& prefix) {
  // The process id separates processes, and the counter separates threads and calls within one: a
  // prefix ".x.part" becomes ".x.part.4242.0", then ".x.part.4242.1".
  static std::atomic<std::uint64_t> counter{0};
  fs::path name = prefix;
  name += "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
  return name;
}

// Writes `bytes` to a new temporary file beside `prefix` and returns its name.
Result<fs::path> write_temporary(const fs::path& prefix, std::span<const std::uint8_t> bytes) {
  const fs::path name = temporary_name(prefix);
  // O_EXCL makes an existing file of the same name an error instead of something to write into;
  // O_NOFOLLOW refuses a symbolic link at that name.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return CoreError::port_io_errno(errno);
  Status written = storage_internal::write_all(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A close failure counts only when the write succeeded, so the first error is the one returned.
  if (::close(fd) != 0 && written.ok()) written = CoreError::port_io_errno(errno);
  if (!written.ok()) {
    (void)remove_if_present(name);
    return std::move(written).error();
  }
  return name;
}

Status rename_into_place(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return ok_status();
  // Errno is saved before the cleanup unlink, which may overwrite it.
  const int saved = errno;
  (void)remove_if_present(from);
  return CoreError::port_io_errno(saved);
}

// Removes an entry whose files no longer make a payload and its facts.
Result<std::optional<CachedDownload>> discard(const DownloadCachePaths& entry) {
  // The facts go first because load treats an entry without a facts file as absent, so stopping
  // between the two removals leaves nothing that looks like an entry.
  VANTORA_RETURN_IF_ERROR(remove_if_present(entry.facts));
  VANTORA_RETURN_IF_ERROR(remove_if_present(entry.file));
  return std::optional<CachedDownload>();
}

}  // namespace

DownloadCache::DownloadCache(fs::path root, std::string default_host)
    : root_(std::move(root)), default_host_(std::move(default_host)) {}

Result<DownloadCachePaths> DownloadCache::paths_of(std::string_view location) const {
  return download_cache_paths(root_, location, default_host_);
}

Result<std::optional<CachedDownload>> DownloadCache::load(const DownloadCachePaths& entry) const {
  std::error_code error;
  // This look happens without the lock, as a cheap exit for entries never stored; the ENOENT check
  // below covers an entry removed in the meantime.
  if (!fs::exists(entry.facts, error)) return std::optional<CachedDownload>();
  // The lock is held until return, across the reads and any discard.
  VANTORA_ASSIGN_OR_RETURN(const CatalogFileLock lock, CatalogFileLock::acquire(entry.lock));

  Result<std::string> facts_text = storage_internal::read_whole_file(entry.facts);
  if (!facts_text.ok()) {
    // Removed by another process between the look and the lock.
    if (facts_text.error() == CoreError::port_io_errno(ENOENT)) return std::optional<CachedDownload>();
    return std::move(facts_text).error();
  }
  Result<DownloadFacts> facts = parse_download_facts(*facts_text);
  if (!facts.ok()) return discard(entry);
  Result<std::vector<std::uint8_t>> payload = storage_internal::read_whole_file<std::vector<std::uint8_t>>(entry.file);
  if (!payload.ok()) return discard(entry);
  VANTORA_ASSIGN_OR_RETURN(const bool intact, payload_matches(*payload, *facts));
  if (!intact) return discard(entry);
  return std::optional<CachedDownload>(CachedDownload{std::move(payload).value(), std::move(facts).value()});
}

Result<DownloadFacts> DownloadCache::store(const DownloadCachePaths& entry, std::span<const std::uint8_t> payload,
                                           std::optional<std::int64_t> modified) const {
  std::error_code error;
  fs::create_directories(entry.file.parent_path(), error);
  if (error) return CoreError::port_io(error);
  VANTORA_ASSIGN_OR_RETURN(DownloadFacts facts, facts_of(payload, modified));
  const std::string facts_text = download_facts_text(facts);

  // The slow part, the payload's bytes, is written before the lock is taken: the lock is
  // held only for the two renames.
  VANTORA_ASSIGN_OR_RETURN(const fs::path payload_name, write_temporary(entry.partial, payload));
  Result<fs::path> facts_name = write_temporary(
      entry.partial, std::span(reinterpret_cast<const std::uint8_t*>(facts_text.data()), facts_text.size()));
  if (!facts_name.ok()) {
    (void)remove_if_present(payload_name);
    return std::move(facts_name).error();
  }
  // The lock is held only for the two renames and is released when lock goes out of scope at
  // return; the payload is placed before its facts.
  Result<CatalogFileLock> lock = CatalogFileLock::acquire(entry.lock);
  if (!lock.ok()) {
    (void)remove_if_present(payload_name);
    (void)remove_if_present(*facts_name);
    return std::move(lock).error();
  }
  Status placed = rename_into_place(payload_name, entry.file);
  if (!placed.ok()) {
    (void)remove_if_present(*facts_name);
    return std::move(placed).error();
  }
  VANTORA_RETURN_IF_ERROR(rename_into_place(*facts_name, entry.facts));
  return facts;
}

}  // namespace vantora
