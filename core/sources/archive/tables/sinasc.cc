// SINASC, live births: declarations of live birth by federative unit and year. Before
// 1996 the names carry an R and a two-digit year (SINASC/ANT/DNRES/DNRRR94.DBC); from
// 1996 a four-digit year (DNAP2019.dbc, DNBR2014.dbc for the whole country).
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"DN", "Declarações de Nascido Vivo", Coverage::kByUfOrNational},
};

constexpr std::string_view kBefore1996[] = {"/dissemin/publicos/SINASC/ANT/DNRES/"};
// NOV/DNRES is a second path to the same files.
constexpr std::string_view kSince1996[] = {"/dissemin/publicos/SINASC/1996_/Dados/DNRES/",
                                           "/dissemin/publicos/SINASC/NOV/DNRES/"};
constexpr std::string_view kPreliminary[] = {"/dissemin/publicos/SINASC/PRELIM/DNRES/"};

constexpr ArchiveEra kEras[] = {
    {.label = "1994–1995", .first_year = 1994, .last_year = 1995,
     .directories = kBefore1996, .name_pattern = "DNR{uf}{yy}", .extension = ".DBC"},
    {.label = "1996 em diante", .first_year = 1996,
     .directories = kSince1996, .name_pattern = "DN{uf}{yyyy}", .extension = ".dbc"},
    {.label = "anos preliminares", .first_year = 1996, .stage = Stage::kPreliminary,
     .directories = kPreliminary, .name_pattern = "DN{uf}{yyyy}", .extension = ".dbc"},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kSinasc{
    .source_id = "datasus.sinasc",
    .periodicity = Periodicity::kAnnual,
    .groups = kGroups,
    .default_group = "DN",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& sinasc() { return kSinasc; }

}  // namespace vantora::archive::tables
