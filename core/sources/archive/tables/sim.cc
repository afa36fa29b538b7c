// SIM, mortality: declarations of death by federative unit and year, plus national files
// of fetal, external-cause, infant and maternal deaths. The ICD-9 years (1979–1995) use
// another name and upper-case names: SIM/CID9/DORES/DORPI93.DBC; the ICD-10 years a
// four-digit year: DORR2022.dbc, DOBR2024.dbc for the whole country.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

constexpr ArchiveGroup kGroups[] = {
    {"DO", "Declarações de Óbito", Coverage::kByUfOrNational},
    {"DOFET", "Óbitos Fetais", Coverage::kNationalOnly},
    {"DOEXT", "Óbitos por Causas Externas", Coverage::kNationalOnly},
    {"DOINF", "Óbitos Infantis", Coverage::kNationalOnly},
    {"DOMAT", "Óbitos Maternos", Coverage::kNationalOnly},
};

constexpr std::string_view kByUf[] = {"DO"};
constexpr std::string_view kNational[] = {"DOFET", "DOEXT", "DOINF", "DOMAT"};

constexpr std::string_view kIcd9[] = {"/dissemin/publicos/SIM/CID9/DORES/"};
constexpr std::string_view kIcd10[] = {"/dissemin/publicos/SIM/CID10/DORES/"};
constexpr std::string_view kPreliminary[] = {"/dissemin/publicos/SIM/PRELIM/DORES/"};
// The four national groups share the folder named after the first of them.
constexpr std::string_view kIcd10National[] = {"/dissemin/publicos/SIM/CID10/DOFET/"};
constexpr std::string_view kPreliminaryNational[] = {"/dissemin/publicos/SIM/PRELIM/DOFET/"};

constexpr ArchiveEra kEras[] = {
    {.label = "CID-9, 1979–1995", .first_year = 1979, .last_year = 1995,
     .directories = kIcd9, .name_pattern = "DOR{uf}{yy}", .extension = ".DBC", .groups = kByUf},
    {.label = "CID-10, 1996 em diante", .first_year = 1996,
     .directories = kIcd10, .name_pattern = "DO{uf}{yyyy}", .extension = ".dbc", .groups = kByUf},
    {.label = "CID-10, anos preliminares", .first_year = 1996, .stage = Stage::kPreliminary,
     .directories = kPreliminary, .name_pattern = "DO{uf}{yyyy}", .extension = ".dbc", .groups = kByUf},
    {.label = "CID-10 nacionais, 1996 em diante", .first_year = 1996,
     .directories = kIcd10National, .name_pattern = "{group}{yy}", .extension = ".dbc", .groups = kNational},
    {.label = "CID-10 nacionais, anos preliminares", .first_year = 1996, .stage = Stage::kPreliminary,
     .directories = kPreliminaryNational, .name_pattern = "{group}{yy}", .extension = ".dbc", .groups = kNational},
};

constexpr std::string_view kFilterKeys[] = {"group"};

constexpr ArchiveDeclaration kSim{
    .source_id = "datasus.sim",
    .periodicity = Periodicity::kAnnual,
    .groups = kGroups,
    .default_group = "DO",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

const ArchiveDeclaration& sim() { return kSim; }

}  // namespace vantora::archive::tables
