// Requests over periods, places and groups of a DATASUS archive: every file the request
// wants, found through directory listings, downloaded a few at a time and read through the
// source's own mapping into one batch.
//
// Finding a file. Each candidate directory is listed once per request; a listing serves
// every wanted file of that directory. When every candidate directory was listed and none
// holds the file, it is absent (not published) — except for the only file of a request,
// which is still asked of the primary server and the mirrors, as a one-file request always was. When listing is refused or fails (a
// transport that cannot list, a server that will not), the file is asked for by its usual
// names without a listing, in the first candidate's directory.
//
// Downloading. Each name is downloaded from the primary server, then from its mirrors, as
// a single-file request is. A request of exactly one file that cannot be had ends with the
// degraded-source error, as before; in a request of several files a file that cannot be had
// is reported and the others are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/infrastructure/transport/directory_listing.h"
#include "core/pipeline/engine_core.h"
#include "core/sources/archive/archive_request.h"
#include "core/sources/source.h"

namespace vantora {

// What became of one wanted file, or of one part of a split month (each part is read
// and reported as a file of its own).
struct FileReport {
  enum class Status : std::uint8_t { kOk, kAbsent, kFailed };
  // Directory and name from the server root.
  std::string path;
  Status status = Status::kOk;
  // The failure's text; empty when the file was read.
  std::string error;
  std::int64_t rows = 0;
  std::uint64_t bytes = 0;
};

struct ArchiveAcquisition {
  // One batch: the files' rows in request order, and when more than one file was read (a
  // split month counts its parts), a `source_file` column after the source's own columns
  // (before those the batch steps fill).
  Batches batches;
  std::vector<FileReport> files;
  // The location the provenance record names: the first file's primary location.
  std::string primary_location;
  // A one-file request whose file could not be had: what the primary server answered (the
  // caller may serve a snapshot in its place) and the error naming every location tried.
  // Unset otherwise: several files fail through the result.
  std::optional<CoreError> primary_failure;
  std::optional<CoreError> failure;
};

// How far a request has come: wanted files settled (read, absent or failed) out of all
// it wants, and the bytes downloaded so far.
struct FilesProgress {
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
};

// Called as each wanted file is settled, on the thread running the request: it must
// return quickly and never block on the caller.
using ProgressSink = std::function<void(const FilesProgress&)>;

// Receives one run of a file's rows as soon as it is decoded, with the file's name.
using RunSink = std::function<Status(std::shared_ptr<arrow::RecordBatch>, std::string_view file_name)>;

// One file (or part of a split month) of a delivered request: where it belongs in the
// request and what the directory listing said of it.
struct DeliveredFile {
  // A federative unit code, or "BR" for a national file.
  std::string_view uf;
  std::uint16_t year = 0;
  std::optional<std::uint8_t> month;
  // The name asked for first: the listed name when the directory was listed.
  std::string name;
  // The listing's entry (size, modification time); none when the file was not listed.
  std::optional<ftp::ListingEntry> listed;
};

// What a caller that keeps delivered files learns of each, in request order.
struct DeliveredFileHooks {
  // Asked before the file is downloaded: true when the caller already holds it, which
  // then is not downloaded and is reported read, with no rows and no bytes.
  std::function<bool(const DeliveredFile&)> already_held;
  // Told once the file is settled (read, held, absent or failed). A failure makes a file
  // read into a failed one, with that error.
  std::function<Status(const DeliveredFile&, const FileReport&)> settled;
};

struct ArchiveFetchOptions {
  // Several files with some absent or failed: an error instead of the rows that were got.
  bool strict = false;
  // Downloads in flight at once, at least one.
  std::size_t connections = 4;
  // The raw fields and labels asked for beside the canonical columns.
  RecordColumns columns;
  // Told of each wanted file settled; none when empty.
  ProgressSink progress;

  // Set: the files are read one at a time in request order and each run of rows (kept to
  // the units of residence, with `source_file` when several files are asked) goes here
  // as it is decoded; the acquisition then holds no rows. A file that fails after some
  // of its rows went out is not asked of another location.
  RunSink deliver;
  // With `deliver`: consulted before and told after each file.
  DeliveredFileHooks file_hooks;
};

// The year (UTC) that ends the eras still published.
int current_utc_year();

// Every file `request` wants, read through `source`. Fails when nothing could be read, or,
// with `strict`, when any file could not.
asio::awaitable<Result<ArchiveAcquisition>> acquire_archive_files(const EngineCore& core,
                                                                   std::shared_ptr<const DataSource> source,
                                                                   archive::CheckedRequest request,
                                                                   ArchiveFetchOptions options);

// One line naming the files that are absent or failed, for a warning; empty when all were read.
std::string incomplete_files_summary(std::string_view source_id, const std::vector<FileReport>& files);

}  // namespace vantora
