/*
 * Answers coverage questions over a declaration by turning dates into month indices: an era covers
 * the indices from its first month to its last, and an era still published has no upper bound.
 * Group membership comes from the era's own code list, or every group when that list is empty.
 * group_published_in joins both tests over all eras, and published_spans turns one group's eras
 * into sorted, merged runs.
 */
#include "core/sources/archive/archive_coverage.h"

#include <algorithm>

#include "core/domain/ascii_case.h"

namespace vantora::archive {

// Compares codes without regard to ASCII case and returns the first match, so of two codes
// differing only in case the earlier one wins.
const ArchiveGroup* find_group(const ArchiveDeclaration& archive, std::string_view code) {
  for (const ArchiveGroup& group : archive.groups) {
    if (equals_ignoring_ascii_case(group.code, code)) return &group;
  }
  return nullptr;
}

bool era_publishes(const ArchiveEra& era, const ArchiveGroup& group) {
  // Unlike find_group, this compares group.code exactly with the era's codes, and the group's
  // alternate_code is not consulted.
  return era.groups.empty() || std::find(era.groups.begin(), era.groups.end(), group.code) != era.groups.end();
}

bool era_spans(const ArchiveEra& era, int year, int month) {
  const int first = month_index(era.first_year, era.first_month);
  const bool open = era.last_year == kStillPublished;
  // When open, `last` stays 0 and is never read: each test below short-circuits on `open` first.
  const int last = open ? 0 : month_index(era.last_year, era.last_month);
  // A whole year overlaps the era when its December is not before the first month and its January
  // not after the last; an era starting July 1994 (index 23934) thus spans 1994 (December index
  // 23939).
  if (month == 0) {
    return month_index(year, 12) >= first && (open || month_index(year, 1) <= last);
  }
  const int wanted = month_index(year, month);
  return wanted >= first && (open || wanted <= last);
}

bool group_published_in(const ArchiveDeclaration& archive, const ArchiveGroup& group, int year, int month) {
  return std::any_of(archive.eras.begin(), archive.eras.end(),
                     [&](const ArchiveEra& era) { return era_publishes(era, group) && era_spans(era, year, month); });
}

std::vector<PublishedSpan> published_spans(const ArchiveDeclaration& archive, const ArchiveGroup& group,
                                           int current_year) {
  std::vector<PublishedSpan> spans;
  for (const ArchiveEra& era : archive.eras) {
    if (!era_publishes(era, group)) continue;
    const bool open = era.last_year == kStillPublished;
    spans.push_back({month_index(era.first_year, era.first_month),
                     open ? month_index(current_year, 12) : month_index(era.last_year, era.last_month), open});
  }
  // Sorting by first month lets one pass merge each run into the one before it.
  std::sort(spans.begin(), spans.end(), [](const PublishedSpan& a, const PublishedSpan& b) { return a.first < b.first; });
  std::vector<PublishedSpan> merged;
  for (const PublishedSpan& span : spans) {
    // Merges overlapping runs and also adjacent ones: an era ending December 2007 (index 24095)
    // and one starting January 2008 (24096) become one run.
    if (!merged.empty() && span.first <= merged.back().last + 1) {
      PublishedSpan& previous = merged.back();
      // A run ending inside the previous one is absorbed unchanged; a run reaching further gives
      // its flag, and with equal ends the merged run stays published if either was.
      if (span.last >= previous.last) {
        previous.still_published = span.still_published || (previous.still_published && span.last == previous.last);
        previous.last = span.last;
      }
      continue;
    }
    merged.push_back(span);
  }
  return merged;
}

}  // namespace vantora::archive
