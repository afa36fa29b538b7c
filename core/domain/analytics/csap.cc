/*
 * Maps a CSAP group id to its Portuguese display name through a table indexed by the id itself, so
 * slot 0 is left empty for kNotCsap.
 */
#include "core/domain/analytics/csap.h"

namespace vantora {

namespace {

// Index = group id; the names become the values of the csap_group_name column.
constexpr std::array<std::string_view, kCsapGroupCount + 1> kGroupNames = {
    "",
    "Doenças preveníveis por imunização e condições sensíveis",
    "Gastroenterites infecciosas e complicações",
    "Anemia",
    "Deficiências nutricionais",
    "Infecções de ouvido, nariz e garganta",
    "Pneumonias bacterianas",
    "Asma",
    "Doenças pulmonares",
    "Hipertensão",
    "Angina",
    "Insuficiência cardíaca",
    "Doenças cerebrovasculares",
    "Diabetes mellitus",
    "Epilepsias",
    "Infecção do trato urinário",
    "Infecção da pele e tecido subcutâneo",
    "Doença inflamatória dos órgãos pélvicos femininos",
    "Úlcera gastrointestinal",
    "Doenças relacionadas ao pré-natal e parto",
};

}  // namespace

// Ids 1 to 19 index the table directly; 0 reads the empty first entry, and any value above
// kCsapGroupCount returns an empty view instead of reading past the array.
std::string_view csap_group_name(CsapGroupId group) noexcept {
  return group <= kCsapGroupCount ? kGroupNames[group] : std::string_view{};
}

}  // namespace vantora
