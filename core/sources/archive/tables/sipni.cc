// SI-PNI, immunisation: plain DBF files (not .dbc) by group, federative unit and year,
// e.g. PNI/DADOS/DPNIRN02.DBF, whose rows count doses by municipality, age band, vaccine
// and dose.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"DPNI", "Doses aplicadas"},
    {"CPNI", "Cobertura vacinal"},
};

constexpr std::string_view kData[] = {"/dissemin/publicos/PNI/DADOS/"};

constexpr ArchiveEra kEras[] = {
    {.label = "1994 em diante", .first_year = 1994,
     .directories = kData, .name_pattern = "{group}{uf}{yy}", .extension = ".DBF", .kind = FileKind::kDbf},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kSipni{
    .source_id = "datasus.sipni",
    .periodicity = Periodicity::kAnnual,
    .groups = kGroups,
    .default_group = "DPNI",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& sipni() { return kSipni; }

}  // namespace vantora::archive::tables
