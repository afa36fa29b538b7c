// How a DATASUS system lays out its files on the FTP server, as plain data: the groups of
// files it publishes, and the eras of its archive — each a span of years with its own
// directories and file-name pattern. One static declaration per source lives in tables/;
// validation, resolution and description read them and hold no facts of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantora::archive {

enum class Periodicity : std::uint8_t {
  kMonthly,  // one file per month of competence
  kAnnual,   // one file per year
};

// Which jurisdictions a group has files for.
enum class Coverage : std::uint8_t {
  kByUf,            // one file per federative unit
  kByUfOrNational,  // per federative unit, and a national file ("BR")
  kNationalOnly,    // national files only; a request for a UF reads the national file
};

enum class Stage : std::uint8_t {
  kFinal,
  // Years not yet closed. Which years these are moves every year, so a preliminary
  // directory is a candidate for every year of its span, tried after the final ones.
  kPreliminary,
};

enum class FileKind : std::uint8_t {
  kDbc,  // DBF compressed with PKWARE DCL (".dbc")
  kDbf,  // plain DBF
};

// The year an era ends when it is still being published.
inline constexpr std::uint16_t kStillPublished = 0;

// One group of files: the code that starts their names and what it stands for.
struct ArchiveGroup {
  std::string_view code;   // "RD"
  std::string_view label;  // "AIH Reduzida"
  Coverage coverage = Coverage::kByUf;
  // Fills {folder} in an era's directories; empty means the code itself.
  std::string_view folder = {};
  // A second code some files of the group were published under (a misspelt name that
  // DATASUS never renamed); empty when there is none.
  std::string_view alternate_code = {};
};

// One era of the archive: where some groups' files lie for a span of months and how
// they are named.
//
// Templates: directories are paths from the server root with slashes at both ends and
// may hold {folder}; name patterns hold {group}, {uf}, {yyyy} (four-digit year), {yy}
// (two-digit year) and {mm} (two-digit month) besides literal text. The extension is
// written as DATASUS usually publishes it; names are matched without regard to case.
struct ArchiveEra {
  std::string_view label;
  std::uint16_t first_year = 0;
  std::uint8_t first_month = 1;
  std::uint16_t last_year = kStillPublished;
  std::uint8_t last_month = 12;
  Stage stage = Stage::kFinal;
  // The first is where the files are published; the others reach the same files.
  std::span<const std::string_view> directories;
  std::string_view name_pattern;
  std::string_view extension;
  FileKind kind = FileKind::kDbc;
  // Codes of the groups published in this era; empty means every group of the source.
  std::span<const std::string_view> groups = {};
  // A large month may be published in parts: "PASP2003a.dbc", "PASP2003b.dbc", ...
  bool split_parts = false;
};

// What the request's group argument is called for a source: most systems publish
// groups of files; SINAN publishes one file per disease.
enum class GroupArgument : std::uint8_t { kGroup, kDisease };

struct ArchiveDeclaration {
  std::string_view source_id;
  Periodicity periodicity = Periodicity::kMonthly;
  GroupArgument group_argument = GroupArgument::kGroup;
  std::span<const ArchiveGroup> groups;
  std::string_view default_group;
  std::span<const ArchiveEra> eras;
  // The extra_filters keys that name the group: the argument's own name first, then the
  // older keys the engine has always read ("sub_system", "type", "exam_type").
  std::span<const std::string_view> group_filter_keys;
};

}  // namespace vantora::archive
