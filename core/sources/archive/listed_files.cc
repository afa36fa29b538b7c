/*
 * Indexes each listed directory once by upper-case stem, then walks the candidates of every wanted
 * file in order, looks up the candidate's stem and alternate stem in that directory's index,
 * confirms each hit with part_of, and stops at the first candidate with any hit. Listing entries
 * are copied into the result, but its file and candidate pointers point into `files`, which must
 * outlive it.
 */
#include "core/sources/archive/listed_files.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/domain/ascii_case.h"

namespace vantora::archive {
namespace {

// The entries of one listing by the upper-case stem they may belong to: a name's stem
// before its extension, and for a name ending in a letter, also the stem without it (a
// part of a split month). part_of() then says whether the entry is the candidate's.
using NameIndex = std::unordered_map<std::string, std::vector<const ftp::ListingEntry*>>;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

NameIndex index_of(const std::vector<ftp::ListingEntry>& listing) {
  NameIndex index;
  for (const ftp::ListingEntry& entry : listing) {
    if (entry.is_directory) continue;
    const std::string_view name = entry.name;
    // Without a dot, rfind gives npos and the whole name is the stem. "PASP2003a.dbc" is indexed
    // under "PASP2003A" and "PASP2003".
    const std::string stem = upper(name.substr(0, name.rfind('.')));
    index[stem].push_back(&entry);
    // Any stem ending in a letter is also indexed without it, parts or not; part_of later rejects
    // the names that are not parts. One-letter stems are skipped so nothing lands under the empty
    // key.
    if (stem.size() > 1 && stem.back() >= 'A' && stem.back() <= 'Z') {
      index[stem.substr(0, stem.size() - 1)].push_back(&entry);
    }
  }
  return index;
}

void collect(const NameIndex& index, const FileCandidate& candidate, std::string_view stem,
             std::vector<std::pair<char, const ftp::ListingEntry*>>& found) {
  // An empty stem means the group has no alternate code, so there is nothing to look up.
  if (stem.empty()) return;
  const auto hit = index.find(std::string(stem));
  if (hit == index.end()) return;
  for (const ftp::ListingEntry* entry : hit->second) {
    // The same entry can be reached through the stem and through the alternate stem; this check
    // keeps it from being listed twice.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second == entry; });
    if (seen) continue;
    if (std::optional<char> part = part_of(candidate, entry->name)) found.emplace_back(*part, entry);
  }
}

}  // namespace

std::vector<ListedFile> files_in_listings(std::span<const WantedFile> files, const Listings& listings) {
  std::unordered_map<std::string_view, NameIndex> indexes;
  // The index keys view the directory strings of `listings`, and the indexed pointers point into
  // its entries.
  for (const auto& [directory, entries] : listings) indexes.emplace(directory, index_of(entries));

  std::vector<ListedFile> out;
  for (const WantedFile& file : files) {
    for (const FileCandidate& candidate : file.candidates) {
      const auto index = indexes.find(candidate.directory);
      if (index == indexes.end()) continue;
      std::vector<std::pair<char, const ftp::ListingEntry*>> found;
      collect(index->second, candidate, candidate.stem, found);
      collect(index->second, candidate, candidate.alternate_stem, found);
      if (found.empty()) continue;
      // A whole file carries part '\0', so the stable sort puts it before parts 'a', 'b' and so
      // on, keeping listing order among equals.
      std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [part, entry] : found) {
        out.push_back(ListedFile{&file, &candidate, *entry,
                                 part == '\0' ? std::nullopt : std::optional<char>(part)});
      }
      // The first candidate with any match wins; later directories and preliminary eras are not
      // consulted for this file.
      break;
    }
  }
  return out;
}

}  // namespace vantora::archive
