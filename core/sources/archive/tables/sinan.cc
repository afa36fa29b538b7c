// SINAN, notifiable diseases: one national file per disease and year of notification,
// e.g. DENGBR19.dbc, HANTBR20.dbc, ZIKABR21.dbc. Closed years are under FINAIS, open
// ones under PRELIM. A request for a federative unit reads the national file; its rows
// are then kept by the unit of residence.
#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive::tables {
namespace {

// Every disease shares this coverage, so check_jurisdictions always sets the file to the national
// code and turns any named units into residence_ufs. For example, a request for DENG with
// jurisdictions ["AC", "RR"] reads DENGBR{yy} and keeps only rows of residents of AC and RR.
constexpr Coverage kNational = Coverage::kNationalOnly;

// Each code is the {group} of the name pattern, so DENG, BR and 19 give DENGBR19.dbc. The codes
// must stay unique, because validation finds the group by its code. The last field of LEIV and
// LERD is a second code, from which resolution builds a second stem to recognise in a listing.
constexpr ArchiveGroup kDiseases[] = {
    {"ACBI", "Acidente de trabalho com exposição a material biológico", kNational},
    {"ACGR", "Acidente de trabalho grave", kNational},
    {"ANIM", "Acidente por animais peçonhentos", kNational},
    {"ANTR", "Atendimento antirrábico", kNational},
    {"BOTU", "Botulismo", kNational},
    {"CANC", "Câncer relacionado ao trabalho", kNational},
    {"CHAG", "Doença de Chagas aguda", kNational},
    {"CHIK", "Febre de Chikungunya", kNational},
    {"COLE", "Cólera", kNational},
    {"COQU", "Coqueluche", kNational},
    {"DENG", "Dengue", kNational},
    {"DERM", "Dermatoses ocupacionais", kNational},
    {"DIFT", "Difteria", kNational},
    {"ESQU", "Esquistossomose", kNational},
    {"EXAN", "Doenças exantemáticas", kNational},
    {"FMAC", "Febre maculosa", kNational},
    {"FTIF", "Febre tifoide", kNational},
    {"HANS", "Hanseníase", kNational},
    {"HANT", "Hantavirose", kNational},
    {"HEPA", "Hepatites virais", kNational},
    {"IEXO", "Intoxicação exógena", kNational},
    {"INFL", "Influenza pandêmica", kNational},
    // LEIBR22.dbc holds the 2022 visceral leishmaniasis notifications.
    {"LEIV", "Leishmaniose visceral", kNational, {}, "LEI"},
    {"LEPT", "Leptospirose", kNational},
    // LERBR19.dbc holds the 2019 LER/DORT notifications.
    {"LERD", "LER/DORT", kNational, {}, "LER"},
    {"LTAN", "Leishmaniose tegumentar americana", kNational},
    {"MALA", "Malária", kNational},
    {"MENI", "Meningite", kNational},
    {"MENT", "Transtornos mentais relacionados ao trabalho", kNational},
    {"NTRA", "Notificação de tracoma", kNational},
    {"PAIR", "Perda auditiva induzida por ruído relacionada ao trabalho", kNational},
    {"PEST", "Peste", kNational},
    {"PFAN", "Paralisia flácida aguda", kNational},
    {"PNEU", "Pneumoconioses relacionadas ao trabalho", kNational},
    {"RAIV", "Raiva humana", kNational},
    {"SDTA", "Surto de doenças transmitidas por alimentos", kNational},
    {"SIFA", "Sífilis adquirida", kNational},
    {"SIFC", "Sífilis congênita", kNational},
    {"SIFG", "Sífilis em gestante", kNational},
    {"SRC", "Síndrome da rubéola congênita", kNational},
    {"TETA", "Tétano acidental", kNational},
    {"TETN", "Tétano neonatal", kNational},
    {"TOXC", "Toxoplasmose congênita", kNational},
    {"TOXG", "Toxoplasmose gestacional", kNational},
    {"TRAC", "Inquérito de tracoma", kNational},
    {"TUBE", "Tuberculose", kNational},
    {"VARC", "Varicela", kNational},
    {"VIOL", "Violência doméstica, sexual e/ou outras violências", kNational},
    {"ZIKA", "Zika vírus", kNational},
};

// Final eras come before preliminary ones among a file's candidates, so a year that FINAIS holds
// is taken from there. PRELIM is tried only when no FINAIS entry matches.
constexpr std::string_view kFinal[] = {"/dissemin/publicos/SINAN/DADOS/FINAIS/"};
// Both eras begin in 2000 and have no last year, so every year from 2000 to the current year is
// valid for any disease. Whether a file exists is settled only against a listing.
constexpr std::string_view kPreliminary[] = {"/dissemin/publicos/SINAN/DADOS/PRELIM/"};

// The earliest national files are for 2000 (DENGBR00.dbc, CHAGBR00.dbc, HANTBR00.dbc).
constexpr ArchiveEra kEras[] = {
    {.label = "dados finais", .first_year = 2000,
     .directories = kFinal, .name_pattern = "{group}BR{yy}", .extension = ".dbc"},
    {.label = "dados preliminares", .first_year = 2000, .stage = Stage::kPreliminary,
     .directories = kPreliminary, .name_pattern = "{group}BR{yy}", .extension = ".dbc"},
};

// check_group refuses any extra_filters key outside this list. It also refuses a value that
// differs, ignoring ASCII case, from the disease argument or from an earlier key.
constexpr std::string_view kFilterKeys[] = {"disease", "group"};

// The disease group argument makes validation name the argument "disease" and word its messages "a
// doença ...". DENG is used when neither the argument nor a filter names one.
constexpr ArchiveDeclaration kSinan{
    .source_id = "datasus.sinan",
    .periodicity = Periodicity::kAnnual,
    .group_argument = GroupArgument::kDisease,
    .groups = kDiseases,
    .default_group = "DENG",
    .eras = kEras,
    .group_filter_keys = kFilterKeys,
};

}  // namespace

// The reference is to a namespace-scope constexpr object, so it stays valid for the whole program.
const ArchiveDeclaration& sinan() { return kSinan; }

}  // namespace vantora::archive::tables
