/*
 * Expands a checked request into wanted files, one per file jurisdiction, year and month, each
 * carrying candidate locations: one per directory of every era that publishes the group and spans
 * the date, final eras before preliminary ones. A listing name belongs to a candidate when it is
 * the candidate's stem (or alternate stem) plus its extension, or plus a part letter when the era
 * splits months, compared without regard to case. find_in_listings takes the first candidate whose
 * listing matches; single_file_location builds names to try without any listing.
 */
#include "core/sources/archive/resolution.h"

#include <algorithm>
#include <iterator>

#include "core/domain/ascii_case.h"
#include "core/sources/archive/archive_coverage.h"
#include "core/sources/archive/name_template.h"

namespace vantora::archive {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = ascii_upper(c);
  return text;
}

void add_era_candidates(const ArchiveEra& era, const ArchiveGroup& group, const TemplateValues& values,
                        std::vector<FileCandidate>& out) {
  // candidate.name keeps the stem in the case the pattern gives it, while the stem field is
  // upper-cased for matching; the alternate stem stays empty without an alternate code, which
  // part_after_stem never matches.
  const std::string stem = fill_template(era.name_pattern, values);
  std::string alternate_stem;
  if (!group.alternate_code.empty()) {
    TemplateValues alternate = values;
    alternate.group = group.alternate_code;
    alternate_stem = upper(fill_template(era.name_pattern, alternate));
  }
  for (std::string_view directory : era.directories) {
    FileCandidate candidate;
    candidate.directory = fill_template(directory, values);
    candidate.name = stem + std::string(era.extension);
    candidate.kind = era.kind;
    candidate.stage = era.stage;
    candidate.stem = upper(stem);
    candidate.alternate_stem = alternate_stem;
    candidate.extension = era.extension;
    candidate.split_parts = era.split_parts;
    out.push_back(std::move(candidate));
  }
}

std::vector<FileCandidate> candidates_for(const ArchiveDeclaration& archive, const ArchiveGroup& group,
                                          std::string_view uf, std::uint16_t year, std::uint8_t month) {
  // Without a folder of its own a group fills {folder} with its code: group "RD" gives "RD".
  const TemplateValues values{.group = group.code,
                              .folder = group.folder.empty() ? group.code : group.folder,
                              .uf = uf,
                              .year = year,
                              .month = month};
  std::vector<FileCandidate> candidates;
  // Two passes put every final candidate ahead of every preliminary one, whatever the order of the
  // eras in the declaration.
  for (Stage stage : {Stage::kFinal, Stage::kPreliminary}) {
    for (const ArchiveEra& era : archive.eras) {
      // Annual sources pass month 0 here, so an era qualifies when it spans any month of the year.
      if (era.stage == stage && era_publishes(era, group) && era_spans(era, year, month)) {
        add_era_candidates(era, group, values, candidates);
      }
    }
  }
  return candidates;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Yields '\0' for the whole file, the part letter for a part, and nullopt otherwise. With stem
// "PASP2003" and extension ".dbc" in a split era, "pasp2003B.DBC" leaves "B.DBC", one character
// longer than the extension, and gives part 'b'.
std::optional<char> part_after_stem(const FileCandidate& candidate, std::string_view stem, std::string_view name) {
  if (stem.empty() || !starts_with_ignoring_case(name, stem)) return std::nullopt;
  std::string_view rest = name.substr(stem.size());
  if (equals_ignoring_ascii_case(rest, candidate.extension)) return '\0';
  if (!candidate.split_parts || rest.size() != candidate.extension.size() + 1) return std::nullopt;
  // Part letters are lower-cased, so 'B' and 'b' name the same part.
  const char part = ascii_lower(rest.front());
  if (part < 'a' || part > 'z' || !equals_ignoring_ascii_case(rest.substr(1), candidate.extension)) return std::nullopt;
  return part;
}

}  // namespace

std::vector<WantedFile> resolve_files(const CheckedRequest& request) {
  const ArchiveDeclaration& archive = *request.archive;
  const ArchiveGroup& group = *request.group;
  const bool monthly = archive.periodicity == Periodicity::kMonthly;
  std::vector<WantedFile> wanted;
  // An upper bound: annual requests have no months, so the factor is at least 1.
  wanted.reserve(request.file_ufs.size() * request.years.size() * std::max<std::size_t>(1, request.months.size()));
  for (std::string_view uf : request.file_ufs) {
    for (std::uint16_t year : request.years) {
      // An annual source gets one pass with month 0; a monthly one gets one per listed month, and
      // none when months is empty.
      const std::size_t month_count = monthly ? request.months.size() : 1;
      for (std::size_t m = 0; m < month_count; ++m) {
        const std::uint8_t month = monthly ? request.months[m] : 0;
        std::vector<FileCandidate> candidates = candidates_for(archive, group, uf, year, month);
        // Only months of a whole year that no era publishes have no candidate.
        if (candidates.empty()) continue;
        WantedFile file;
        file.group = &group;
        file.uf = uf;
        file.year = year;
        if (monthly) file.month = month;
        file.candidates = std::move(candidates);
        // Every wanted file carries its own copy of the residence filter.
        file.residence_ufs = request.residence_ufs;
        wanted.push_back(std::move(file));
      }
    }
  }
  return wanted;
}

std::optional<char> part_of(const FileCandidate& candidate, std::string_view name) {
  // The usual stem is tried before the alternate one.
  std::optional<char> part = part_after_stem(candidate, candidate.stem, name);
  if (!part) part = part_after_stem(candidate, candidate.alternate_stem, name);
  return part;
}

std::vector<ftp::ListingEntry> match_listing(const FileCandidate& candidate,
                                             std::span<const ftp::ListingEntry> listing) {
  std::vector<std::pair<char, const ftp::ListingEntry*>> found;
  for (const ftp::ListingEntry& entry : listing) {
    if (entry.is_directory) continue;
    if (std::optional<char> part = part_of(candidate, entry.name)) found.emplace_back(*part, &entry);
  }
  // Orders the matches like files_in_listings does: the whole file first, then the parts in letter
  // order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ftp::ListingEntry> matched;
  matched.reserve(found.size());
  for (const auto& [part, entry] : found) matched.push_back(*entry);
  return matched;
}

// Directories in first-seen order without repeats; the views point into the candidates of `files`,
// which must outlive the result.
std::vector<std::string_view> directories_to_list(std::span<const WantedFile> files) {
  std::vector<std::string_view> directories;
  for (const WantedFile& file : files) {
    for (const FileCandidate& candidate : file.candidates) {
      if (std::find(directories.begin(), directories.end(), candidate.directory) == directories.end()) {
        directories.push_back(candidate.directory);
      }
    }
  }
  return directories;
}

// Directories missing from `listings` are passed over; the returned candidate pointer points into
// `file`.
std::optional<FileMatch> find_in_listings(const WantedFile& file, const Listings& listings) {
  for (const FileCandidate& candidate : file.candidates) {
    const auto listing = listings.find(candidate.directory);
    if (listing == listings.end()) continue;
    std::vector<ftp::ListingEntry> entries = match_listing(candidate, listing->second);
    if (!entries.empty()) return FileMatch{&candidate, std::move(entries)};
  }
  return std::nullopt;
}

CoreError not_published_error(const WantedFile& file) {
  // resolve_files never keeps a file without candidates, so front() has one; the message names the
  // first candidate's file and every directory searched, in candidate order.
  std::string detail = "Arquivo " + file.candidates.front().name + " não publicado pelo DATASUS (procurado em ";
  for (std::size_t i = 0; i < file.candidates.size(); ++i) {
    if (i > 0) detail.append(", ");
    detail.append(file.candidates[i].directory);
  }
  detail.append(")");
  return CoreError::not_found(std::move(detail)).with_cause(ErrorCause::kNotPublished);
}

std::vector<std::string> names_without_listing(const FileCandidate& candidate) {
  std::string other_extension(candidate.extension);
  // The second name flips the extension's case: ".dbc" gives ".DBC", ".DBC" gives ".dbc", and a
  // mixed ".Dbc" gives ".DBC".
  const bool lower = std::any_of(other_extension.begin(), other_extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  for (char& c : other_extension) c = lower ? ascii_upper(c) : ascii_lower(c);
  // Stripping the extension's length recovers the stem as the pattern filled it, before
  // upper-casing.
  const std::string usual_stem = candidate.name.substr(0, candidate.name.size() - candidate.extension.size());
  return {candidate.name, usual_stem + other_extension};
}

Result<FileLocation> single_file_location(const CheckedRequest& request) {
  std::vector<WantedFile> wanted = resolve_files(request);
  // Zero files is refused as well, such as a month that no era publishes.
  if (wanted.size() != 1) {
    return CoreError::validation("A requisição abrange " + std::to_string(wanted.size()) + " arquivos de " +
                                 std::string(request.archive->source_id) +
                                 "; a localização direta serve a um único arquivo (uma UF, um ano e, nas fontes "
                                 "mensais, um mês)");
  }
  // Only the first candidate is used: the first directory of the earliest matching final era, or
  // of a preliminary one when no final era spans the date; split parts are not offered.
  const FileCandidate& first = wanted.front().candidates.front();
  std::vector<std::string> names = names_without_listing(first);
  FileLocation location{first.directory, std::move(names.front()), {}};
  location.other_names.assign(std::make_move_iterator(names.begin() + 1), std::make_move_iterator(names.end()));
  return location;
}

}  // namespace vantora::archive
