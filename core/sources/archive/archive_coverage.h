// Questions about a declaration that validation, resolution and description all ask:
// which group a code names, which eras publish a group, and which months they span.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/sources/archive/archive_layout.h"

namespace vantora::archive {

// The group whose code is `code`, without regard to ASCII case; nullptr when none is.
const ArchiveGroup* find_group(const ArchiveDeclaration& archive, std::string_view code);

bool era_publishes(const ArchiveEra& era, const ArchiveGroup& group);

// Months counted from year 0: year * 12 + month - 1.
inline constexpr int month_index(int year, int month) { return year * 12 + month - 1; }

// Whether `era` spans month `month` of `year`; month 0 asks for any month of the year.
// An era still published has no end here.
bool era_spans(const ArchiveEra& era, int year, int month);

// Whether some era publishes `group` in month `month` of `year` (month 0: in any month).
bool group_published_in(const ArchiveDeclaration& archive, const ArchiveGroup& group, int year, int month);

// A run of months the archive publishes for a group, ends included.
struct PublishedSpan {
  int first = 0;  // month_index
  int last = 0;   // month_index; for a run still published, December of current_year
  bool still_published = false;
};

// The runs of months the eras of `group` span, in order, overlapping and adjacent eras
// merged; runs still published end in December of `current_year`.
std::vector<PublishedSpan> published_spans(const ArchiveDeclaration& archive, const ArchiveGroup& group,
                                           int current_year);

}  // namespace vantora::archive
