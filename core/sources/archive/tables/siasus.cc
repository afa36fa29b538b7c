// SIA/SUS, outpatient production: one file per group, federative unit and month, e.g.
// PAAP0607.dbc, BIRR0812.dbc, ATDPB1707.dbc, PSRN2306.dbc. The largest months (São Paulo's
// PA files above all) are published in parts: PASP2003a.dbc, PASP2003b.dbc, ...
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"PA", "Produção Ambulatorial"},
    {"BI", "Boletim de Produção Ambulatorial Individualizado"},
    {"AB", "APAC de Cirurgia Bariátrica"},
    {"ABO", "APAC de Acompanhamento Pós-Cirurgia Bariátrica"},
    {"ACF", "APAC de Confecção de Fístula"},
    {"AD", "APAC de Laudos Diversos"},
    {"AM", "APAC de Medicamentos"},
    {"AMP", "APAC de Acompanhamento Multiprofissional"},
    {"AN", "APAC de Nefrologia"},
    {"AQ", "APAC de Quimioterapia"},
    {"AR", "APAC de Radioterapia"},
    {"ATD", "APAC de Tratamento Dialítico"},
    {"PS", "RAAS Psicossocial"},
    {"SAD", "RAAS de Atenção Domiciliar"},
};

constexpr std::string_view k1994To2007[] = {"/dissemin/publicos/SIASUS/199407_200712/Dados/"};
constexpr std::string_view kSince2008[] = {"/dissemin/publicos/SIASUS/200801_/Dados/"};

constexpr ArchiveEra kEras[] = {
    {.label = "07/1994–2007", .first_year = 1994, .first_month = 7, .last_year = 2007, .last_month = 12,
     .directories = k1994To2007, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc", .split_parts = true},
    {.label = "2008 em diante", .first_year = 2008, .first_month = 1,
     .directories = kSince2008, .name_pattern = "{group}{uf}{yy}{mm}", .extension = ".dbc", .split_parts = true},
};

// "sub_system" is the key the engine has always read for the group.
constexpr std::string_view kFilterKeys[] = {"group", "sub_system"};

constexpr ArchiveDeclaration kSiasus{
    .source_id = "datasus.siasus",
    .periodicity = Periodicity::kMonthly,
    .groups = kGroups,
    .default_group = "PA",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& siasus() { return kSiasus; }

}  // namespace vantora::archive::tables
