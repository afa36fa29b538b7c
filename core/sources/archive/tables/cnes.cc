// CNES, registry of health establishments: one folder per group under 200508_/Dados/,
// one file per group, federative unit and month, e.g. ST/STAP0510.dbc, LT/LTRR0610.dbc.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"ST", "Estabelecimentos"},
    {"LT", "Leitos"},
    {"EQ", "Equipamentos"},
    {"PF", "Profissionais"},
    {"SR", "Serviços Especializados"},
    {"HB", "Habilitações"},
    {"EP", "Equipes"},
    {"RC", "Regras Contratuais"},
    {"IN", "Incentivos"},
    {"EE", "Estabelecimentos de Ensino"},
    {"EF", "Estabelecimentos Filantrópicos"},
    {"GM", "Gestão e Metas"},
    {"DC", "Dados Complementares"},
};

constexpr std::string_view kSince2005[] = {"/dissemin/publicos/CNES/200508_/Dados/{folder}/"};

constexpr ArchiveEra kEras[] = {
    {.label = "08/2005 em diante", .first_year = 2005, .first_month = 8,
     .directories = kSince2005, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc"},
};

// "type" is the key the engine has always read for the group.
constexpr std::string_view kFilterKeys[] = {"group", "type"};

constexpr ArchiveDeclaration kCnes{
    .source_id = "datasus.cnes",
    .periodicity = Periodicity::kMonthly,
    .groups = kGroups,
    .default_group = "ST",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& cnes() { return kCnes; }

}  // namespace vantora::archive::tables
