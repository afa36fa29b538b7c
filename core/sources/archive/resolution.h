// From a checked request to the files it wants, and from a directory listing to the
// entries that are those files. Pure: the caller lists the directories (LIST, MLSD or
// NLST through the transport) and downloads what matched.
//
// For each wanted file the caller tries its candidates in order: list the candidate's
// directory (a listing serves every wanted file of that directory), match, and stop at the
// first candidate with entries. A file no candidate matches is not published; the error
// carries ErrorCause::kNotPublished.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/infrastructure/transport/directory_listing.h"
#include "core/sources/archive/archive_request.h"

namespace vantora::archive {

// One place a wanted file may be published.
struct FileCandidate {
  // A path from the server root, slashes at both ends.
  std::string directory;
  // The name as DATASUS usually publishes it ("RDAC2203.dbc", "DORPI93.DBC"): what to ask
  // for without a listing.
  std::string name;
  FileKind kind = FileKind::kDbc;
  Stage stage = Stage::kFinal;
  // What recognises the file in a listing: the name before the extension, in upper case
  // (a second stem for a group with an alternate code), the extension, and whether the
  // file may come in parts a, b, ...
  std::string stem;
  std::string alternate_stem;
  std::string_view extension;
  bool split_parts = false;
};

struct WantedFile {
  const ArchiveGroup* group = nullptr;
  // A federative unit code, or "BR" for a national file.
  std::string_view uf;
  std::uint16_t year = 0;
  std::optional<std::uint8_t> month;
  // Final eras first, then preliminary ones; within an era, its directories in order.
  std::vector<FileCandidate> candidates;
  // Units whose residents to keep from a national file; empty means every row.
  std::vector<std::string_view> residence_ufs;
};

// The files a request wants, in the order the caller asked: by jurisdiction, then year,
// then month. For a monthly request without months, months no era publishes (SIA before
// July 1994) are left out.
std::vector<WantedFile> resolve_files(const CheckedRequest& request);

// Which part of `candidate` the listed `name` is: '\0' for the whole file, 'a'...'z' for a
// part; nullopt for another file. Case is ignored.
std::optional<char> part_of(const FileCandidate& candidate, std::string_view name);

// The listed files that are `candidate`, in order: the whole file first, then its parts
// a, b, ...; empty when the listing does not hold it. Directories never match.
std::vector<ftp::ListingEntry> match_listing(const FileCandidate& candidate,
                                             std::span<const ftp::ListingEntry> listing);

// The directories the candidates of `files` name, each once, in the order they are first
// needed: what to list before matching, when the caller lists ahead instead of lazily.
std::vector<std::string_view> directories_to_list(std::span<const WantedFile> files);

// Directory listings by directory path, as the caller gathered them.
using Listings = std::map<std::string, std::vector<ftp::ListingEntry>, std::less<>>;

// The first candidate of `file` whose directory is in `listings` and holds it, with its
// entries (whole file or parts, in order); nullopt when none does. A candidate whose
// directory was not listed is passed over.
struct FileMatch {
  const FileCandidate* candidate = nullptr;
  std::vector<ftp::ListingEntry> entries;
};
std::optional<FileMatch> find_in_listings(const WantedFile& file, const Listings& listings);

// The not-found error for a file no candidate holds, naming it and the directories
// searched; it carries ErrorCause::kNotPublished.
CoreError not_published_error(const WantedFile& file);

// The names to ask for, in order, when no listing is at hand: the usual name, then the same
// stem with the extension in the other case. Within one directory DATASUS wrote extensions
// in both cases over the years (DNAC2010.DBC beside DNRJ2022.dbc), and the server compares
// names with case, so a request for the other spelling is answered with 550.
std::vector<std::string> names_without_listing(const FileCandidate& candidate);

// Where the one file of a single-file request lies without listing anything: the first
// candidate's directory and its names to try. The caller builds the primary location and
// its mirrors from the directory and the first name. Fails when the request wants more
// than one file.
struct FileLocation {
  std::string directory;
  std::string name;
  // The names to try after `name` when the server answers that it does not exist.
  std::vector<std::string> other_names;
};
Result<FileLocation> single_file_location(const CheckedRequest& request);

}  // namespace vantora::archive
