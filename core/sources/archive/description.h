// What a DATASUS source publishes, for people: the content of Engine.describe(source_id).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/sources/archive/archive_layout.h"

namespace vantora::archive {

struct EraDescription {
  std::string_view label;
  std::uint16_t first_year = 0;
  std::uint8_t first_month = 1;
  // Absent while the era is still published.
  std::optional<std::uint16_t> last_year;
  std::uint8_t last_month = 12;
  bool preliminary = false;
  // Where the files are published (a template: {folder} stands for the group's folder).
  std::string_view directory;
  std::string_view name_pattern;
  std::string_view extension;
  // "dbc" or "dbf".
  std::string_view file_format;
  // Codes of the groups this era publishes.
  std::vector<std::string_view> groups;
};

struct GroupDescription {
  std::string_view code;
  std::string_view label;
  // "UF", "UF ou nacional" or "nacional".
  std::string_view coverage;
  bool is_default = false;
};

struct SourceDescription {
  std::string_view id;
  std::string_view display_name;
  // "Mensal" or "Anual".
  std::string_view periodicity;
  // The request argument that selects a group: "group", or "disease" for SINAN.
  std::string_view group_argument;
  std::vector<EraDescription> eras;
  std::vector<GroupDescription> groups;
  // The 27 units, "BR" when some group has a national file, and "all".
  std::vector<std::string_view> jurisdictions;
  std::span<const std::string_view> extra_filter_keys;
};

// The description of `archive`. `display_name` is the source's own (its metadata), so that
// the name is written in one place.
SourceDescription describe_archive(const ArchiveDeclaration& archive, std::string_view display_name);

}  // namespace vantora::archive
