// SIH/SUS, hospital admissions: one file per group, federative unit and month of
// competence, e.g. RDAC2203.dbc (Acre, March 2022) and RDRR9504.dbc (Roraima, April 1995).
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"RD", "AIH Reduzida"},
    {"RJ", "AIH Rejeitada"},
    {"SP", "Serviços Profissionais"},
    {"ER", "AIH Rejeitada com erro"},
    // Small files, also published for the whole country (CHBR1901.dbc).
    {"CH", "Cadastro Hospitalar", Coverage::kByUfOrNational},
};

constexpr std::string_view k1992To2007[] = {"/dissemin/publicos/SIHSUS/199201_200712/Dados/"};
constexpr std::string_view kSince2008[] = {"/dissemin/publicos/SIHSUS/200801_/Dados/"};

constexpr ArchiveEra kEras[] = {
    {.label = "1992–2007", .first_year = 1992, .first_month = 1, .last_year = 2007, .last_month = 12,
     .directories = k1992To2007, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc"},
    {.label = "2008 em diante", .first_year = 2008, .first_month = 1,
     .directories = kSince2008, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc"},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kSih{
    .source_id = "datasus.sih",
    .periodicity = Periodicity::kMonthly,
    .groups = kGroups,
    .default_group = "RD",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& sih() { return kSih; }

}  // namespace vantora::archive::tables
