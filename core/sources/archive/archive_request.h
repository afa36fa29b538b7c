// A request over a DATASUS archive, as the caller wrote it and once checked against the
// source's declaration.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/federative_units.h"
#include "core/sources/archive/archive_layout.h"

namespace vantora::archive {

// What file names use for the whole country.
inline constexpr std::string_view kNationalCode = "BR";

// What a request writes for every federative unit.
inline constexpr std::string_view kEveryUnit = "all";

// Values exactly as the caller gave them; validate_request() checks every one.
struct ArchiveRequest {
  std::string source_id;
  // Federative units ("SP", "rj"), "BR" for a national file, or "all" for every unit.
  // One unit per item: "AC,RR" is refused, not split. Empty: the whole country (the
  // national file where the group has one, every unit otherwise).
  std::vector<std::string> jurisdictions;
  // At least one year, unless `every_year`.
  std::vector<int> years;
  // No years given: every year the group is published up to the current one (a month
  // asked that a year's eras do not publish leaves that year out instead of refusing it).
  bool every_year = false;
  // Months 1–12 of a monthly source; empty means all twelve. Refused for annual sources.
  std::vector<int> months;
  // The group, or the disease for SINAN. Absent: extra_filters, then the default group.
  std::optional<std::string> group;
  // Source options. The keys that name the group ("group", "disease", and the older
  // "sub_system", "type", "exam_type") are accepted where the source declares them;
  // every other key is refused.
  std::map<std::string, std::string, std::less<>> extra_filters;
};

// A request that passed validation, in canonical form: codes upper-cased, repeats dropped,
// the caller's order kept. Its views point into the static declarations.
struct CheckedRequest {
  const ArchiveDeclaration* archive = nullptr;
  const ArchiveGroup* group = nullptr;
  // The jurisdictions of the files to read: federative unit codes, or "BR" alone for the
  // national file.
  std::vector<std::string_view> file_ufs;
  // Federative units whose residents to keep when a national file stands for units the
  // caller named (SINAN); empty means every row.
  std::vector<std::string_view> residence_ufs;
  std::vector<std::uint16_t> years;
  // Empty for annual sources; for monthly ones, the months asked, or all twelve when none
  // was (resolution then leaves out the months no era publishes, such as SIA's before
  // July 1994, which an explicit month would have been refused for).
  std::vector<std::uint8_t> months;
};

}  // namespace vantora::archive
