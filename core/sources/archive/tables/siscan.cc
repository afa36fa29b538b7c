// SISCAN, cancer screening: monthly files by exam, federative unit and month, in the
// folder of the system that records the exam — SISCOLO4 for the cervix (CCMS1312.dbc),
// SISMAMA for the breast (MMAM1408.dbc).
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"CC", "Exame citopatológico do colo do útero", Coverage::kByUf, "SISCOLO4"},
    {"MM", "Mamografia", Coverage::kByUf, "SISMAMA"},
    {"CM", "Exame citopatológico de mama", Coverage::kByUf, "SISMAMA"},
};

constexpr std::string_view kData[] = {"/dissemin/publicos/SISCAN/{folder}/Dados/"};

constexpr ArchiveEra kEras[] = {
    {.label = "2013 em diante", .first_year = 2013,
     .directories = kData, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc"},
};

// "exam_type" is the key the engine has always read for the group.
constexpr std::string_view kFilterKeys[] = {"group", "exam_type"};

constexpr ArchiveDeclaration kSiscan{
    .source_id = "datasus.siscan",
    .periodicity = Periodicity::kMonthly,
    .groups = kGroups,
    .default_group = "MM",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& siscan() { return kSiscan; }

}  // namespace vantora::archive::tables
