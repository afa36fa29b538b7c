// BPS, health price bank: one national file per year. The location is the one the engine
// has always asked (BPS_2020.dbc under BPS/DADOS/); it has not been seen in a listing of
// the server, so a resolution against a listing is what tells whether it is published.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"BPS", "Compras de medicamentos", Coverage::kNationalOnly},
};

constexpr std::string_view kData[] = {"/dissemin/publicos/BPS/DADOS/"};

constexpr ArchiveEra kEras[] = {
    {.label = "2000 em diante", .first_year = 2000,
     .directories = kData, .name_pattern = "BPS_{yyyy}", .extension = ".dbc"},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kBps{
    .source_id = "datasus.bps",
    .periodicity = Periodicity::kAnnual,
    .groups = kGroups,
    .default_group = "BPS",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& bps() { return kBps; }

}  // namespace vantora::archive::tables
