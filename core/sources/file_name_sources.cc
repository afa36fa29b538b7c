#include "core/sources/file_name_sources.h"

#include "core/sources/location.h"

namespace vantora {

namespace {

// A name pattern: '@' one letter, '#' one digit, '*' the rest of the name (possibly
// empty), any other character itself. Matched against the upper-cased stem.
struct FileNamePattern {
  std::string_view pattern;
  std::string_view source_id;
};

// First match wins: the whole-name shapes come before the bare prefixes they would
// otherwise fall under ("POPTBR01" is also four letters, "BR" and two digits).
constexpr FileNamePattern kFileNamePatterns[] = {
    {"DPNI*", "datasus.sipni"},       // SI-PNI doses: DPNI + UF + yy
    {"POPT*", "datasus.population"},  // population estimates: POPT + BR + yy
    {"@@@@BR##", "datasus.sinan"},    // SINAN: disease code + BR + yy (HANTBR20, ZIKABR21)
    // SIH: RD reduced AIH, RJ rejected, ER errors, SP professional services.
    {"RD@@*", "datasus.sih"},
    {"RJ@@*", "datasus.sih"},
    {"ER@@*", "datasus.sih"},
    {"SP@@*", "datasus.sih"},
    // SIM: DO deaths (DOR + UF + yy in the CID-9 era), DOEXT/DOFET/DOINF/DOMAT national groups.
    {"DO@@*", "datasus.sim"},
    // SINASC: DN live births (DNR + UF + yy in the 1990s).
    {"DN@@*", "datasus.sinasc"},
    // SIA: PA outpatient production, BI individualised bulletin, AD/AM/AN/AQ/AR/ATD APACs,
    // PS psychosocial care, SAD home care, AB/ABO/ACF primary-care procedures.
    {"PA@@*", "datasus.siasus"},
    {"BI@@*", "datasus.siasus"},
    {"AD@@*", "datasus.siasus"},
    {"AM@@*", "datasus.siasus"},
    {"AN@@*", "datasus.siasus"},
    {"AQ@@*", "datasus.siasus"},
    {"AR@@*", "datasus.siasus"},
    {"ATD@@*", "datasus.siasus"},
    {"PS@@*", "datasus.siasus"},
    {"SAD@@*", "datasus.siasus"},
    {"ABO@@*", "datasus.siasus"},
    {"ACF@@*", "datasus.siasus"},
    {"AB@@*", "datasus.siasus"},
    // CNES: ST establishments, LT beds, EQ equipment, SR specialised services, HB
    // qualifications, PF professionals, DC complementary data, EE/EF teaching and
    // philanthropic establishments, IN incentives, RC rules, GM management, EP teams.
    {"ST@@*", "datasus.cnes"},
    {"LT@@*", "datasus.cnes"},
    {"EQ@@*", "datasus.cnes"},
    {"SR@@*", "datasus.cnes"},
    {"HB@@*", "datasus.cnes"},
    {"PF@@*", "datasus.cnes"},
    {"DC@@*", "datasus.cnes"},
    {"EE@@*", "datasus.cnes"},
    {"EF@@*", "datasus.cnes"},
    {"IN@@*", "datasus.cnes"},
    {"RC@@*", "datasus.cnes"},
    {"GM@@*", "datasus.cnes"},
    {"EP@@*", "datasus.cnes"},
};

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool matches(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (i == name.size()) return false;
    const char c = name[i++];
    if (p == '@' ? !is_letter(c) : p == '#' ? !is_digit(c) : c != p) return false;
  }
  return i == name.size();
}

}  // namespace

Result<std::string> source_of_file_name(std::string_view file_name) {
  std::string stem(file_stem_of(file_name));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const FileNamePattern& row : kFileNamePatterns) {
    if (matches(row.pattern, stem)) return std::string(row.source_id);
  }
  return CoreError::validation("Não foi possível inferir a fonte do arquivo '" + std::string(file_name) +
                               "': o nome não segue um padrão DATASUS conhecido. Informe source_id "
                               "explicitamente.");
}

}  // namespace vantora
