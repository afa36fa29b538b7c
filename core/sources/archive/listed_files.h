// Which wanted files a set of directory listings holds, for a catalogue of what is
// published: every wanted file matched at once through an index of each listing by name,
// so a request over decades of months in a directory of tens of thousands of files stays
// linear in both. Pure: the caller lists the directories.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/infrastructure/transport/directory_listing.h"
#include "core/sources/archive/resolution.h"

namespace vantora::archive {

// One published file of a wanted file: the whole file or one part of a split month.
struct ListedFile {
  const WantedFile* file = nullptr;
  // The candidate (era and directory) where it was found: the first that holds the file.
  const FileCandidate* candidate = nullptr;
  ftp::ListingEntry entry;
  // 'a', 'b', ... for a part of a split month; nullopt for a whole file.
  std::optional<char> part;
};

// The files of `files` that `listings` hold, in the order of `files`; within a file, the
// whole file first, then its parts in order. The same rule as find_in_listings: the first
// candidate whose directory holds the file wins, directories not listed are passed over.
std::vector<ListedFile> files_in_listings(std::span<const WantedFile> files, const Listings& listings);

}  // namespace vantora::archive
