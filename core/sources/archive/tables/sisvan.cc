// SISVAN, food and nutrition surveillance. The location is the one the engine has always
// asked (VAN_SP_2020.dbc under SISVAN/DADOS/); it has not been seen in a listing of the
// server, so a resolution against a listing is what tells whether it is published.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"VAN", "Acompanhamentos do estado nutricional", Coverage::kByUfOrNational},
};

constexpr std::string_view kData[] = {"/dissemin/publicos/SISVAN/DADOS/"};

constexpr ArchiveEra kEras[] = {
    {.label = "2008 em diante", .first_year = 2008,
     .directories = kData, .name_pattern = "VAN_{uf}_{yyyy}", .extension = ".dbc"},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kSisvan{
    .source_id = "datasus.sisvan",
    .periodicity = Periodicity::kAnnual,
    .groups = kGroups,
    .default_group = "VAN",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& sisvan() { return kSisvan; }

}  // namespace vantora::archive::tables
