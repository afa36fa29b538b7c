/*
 * Builds the human-readable description of an archive straight from its declaration: the source's
 * periodicity and group argument as text, one description per era in declaration order, one per
 * group, and the jurisdictions a request may name. Views in the result point into the declaration
 * and the federative-unit table.
 */
#include "core/sources/archive/description.h"

#include "core/sources/archive/archive_coverage.h"
#include "core/domain/federative_units.h"
#include "core/sources/archive/archive_request.h"

namespace vantora::archive {
namespace {

std::string_view coverage_text(Coverage coverage) {
  switch (coverage) {
    case Coverage::kByUf:
      return "UF";
    case Coverage::kByUfOrNational:
      return "UF ou nacional";
    case Coverage::kNationalOnly:
      // kNationalOnly leaves the switch, so it and any value outside the enum read "nacional".
      break;
  }
  return "nacional";
}

EraDescription describe_era(const ArchiveDeclaration& archive, const ArchiveEra& era) {
  EraDescription out;
  out.label = era.label;
  out.first_year = era.first_year;
  out.first_month = era.first_month;
  // An era still published leaves last_year empty rather than reporting the year 0.
  if (era.last_year != kStillPublished) out.last_year = era.last_year;
  out.last_month = era.last_month;
  out.preliminary = era.stage == Stage::kPreliminary;
  // Needs at least one directory; only the first, where the files are published, is described.
  out.directory = era.directories.front();
  out.name_pattern = era.name_pattern;
  out.extension = era.extension;
  // Every kind other than kDbf is reported as "dbc".
  out.file_format = era.kind == FileKind::kDbf ? "dbf" : "dbc";
  for (const ArchiveGroup& group : archive.groups) {
    if (era_publishes(era, group)) out.groups.push_back(group.code);
  }
  return out;
}

}  // namespace

SourceDescription describe_archive(const ArchiveDeclaration& archive, std::string_view display_name) {
  SourceDescription out;
  out.id = archive.source_id;
  out.display_name = display_name;
  out.periodicity = archive.periodicity == Periodicity::kMonthly ? "Mensal" : "Anual";
  out.group_argument = archive.group_argument == GroupArgument::kDisease ? "disease" : "group";
  for (const ArchiveEra& era : archive.eras) out.eras.push_back(describe_era(archive, era));
  bool national = false;
  for (const ArchiveGroup& group : archive.groups) {
    // A group is the default only when its code equals default_group exactly, with case.
    out.groups.push_back({group.code, group.label, coverage_text(group.coverage), group.code == archive.default_group});
    // A national file is offered once any group has a coverage other than kByUf.
    national = national || group.coverage != Coverage::kByUf;
  }
  for (const FederativeUnit& unit : federative_units()) out.jurisdictions.push_back(unit.code);
  if (national) out.jurisdictions.push_back(kNationalCode);
  out.jurisdictions.push_back(kEveryUnit);
  out.extra_filter_keys = archive.group_filter_keys;
  return out;
}

}  // namespace vantora::archive
