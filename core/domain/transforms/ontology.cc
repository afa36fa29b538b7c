/*
 * Holds crosswalk tables between ICD-10, ICD-9, ICD-11 and SNOMED CT, and a check of a diagnosis
 * against the patient's sex and age. The three ICD-10-keyed maps all come from the single
 * kIcd10Rows table: icd10_map_of picks one column through a member pointer and skips null cells.
 * The ICD-9 map is built from its own pair table. Each map is built once, on first use, inside its
 * accessor. A lookup first reduces its input to a key (trimmed, upper-cased, cut to the category)
 * and then copies out the value found. validate_biological_consistency reads the chapter letter
 * and the category, then applies the sex, perinatal and senile rules in a fixed order and returns
 * the first failure.
 */
#include "core/domain/transforms/ontology.h"

#include <algorithm>
#include <array>

#include "core/domain/case_mapping.h"
#include "core/domain/unicode.h"

namespace vantora {
namespace {

// One ICD-10 category and its counterparts; a null pointer means no row in that map.
struct Icd10Row {
  // The key column; every row sets it.
  const char* icd10;
  const char* icd9;
  const char* icd11;
  const char* snomed;
};

// The ICD-10 codes must stay unique, because emplace keeps the first row when a key repeats.
constexpr Icd10Row kIcd10Rows[] = {
    {"A09", "009", "1A40", nullptr},    {"A15", "010", "1B10", nullptr},
    {"A39", "036", nullptr, nullptr},   {"A90", "061", "1D20", nullptr},
    {"B20", "042", "1C60", nullptr},    {"C15", "150", nullptr, nullptr},
    {"C16", "151", nullptr, nullptr},   {"C18", "153", nullptr, nullptr},
    {"C34", "162", "2C25", nullptr},    {"C50", "174", "2C60", "254837009"},
    {"C53", "180", "2C77", nullptr},    {"C61", "185", "2C82", "254900004"},
    {"C91", "204", nullptr, nullptr},   {"E10", "250", "5A10", nullptr},
    {"E11", "250", "5A11", "44054006"}, {"E14", "250", "5A14", nullptr},
    {"E40", "260", "5B50", nullptr},    {"E66", nullptr, "5B81", nullptr},
    {"I10", "401", "BA00", "38341003"}, {"I11", nullptr, "BA01", nullptr},
    {"I20", "413", "BA40", nullptr},    {"I21", "410", "BA41", "22298006"},
    {"I50", "428", "BD10", "84114007"}, {"I64", "436", "8B20", "230690007"},
    {"I70", "440", nullptr, nullptr},   {"J18", "486", "CA40", "233604007"},
    {"J44", "491", "CA22", nullptr},    {"J45", "493", "CA23", "195967001"},
    {"K25", "531", nullptr, nullptr},   {"K35", "540", nullptr, nullptr},
    {"K70", "571", nullptr, nullptr},   {"O00", nullptr, "JA00", nullptr},
    {"O14", nullptr, "JA21", nullptr},  {"O72", nullptr, "JA43", nullptr},
    {"P07", nullptr, "KA21", nullptr},  {"P22", nullptr, "KB23", nullptr},
    {"V89", "E819", nullptr, nullptr},  {"X60", "E950", nullptr, nullptr},
    {"X85", "E960", nullptr, nullptr},  {"X95", "E965", nullptr, nullptr},
};

// Not the inverse of the rows above: the three diabetes categories come back as the
// unspecified one, and both railway-accident codes lead to V89.
constexpr std::pair<const char*, const char*> kIcd9Rows[] = {
    {"009", "A09"},  {"010", "A15"},  {"036", "A39"},  {"042", "B20"},  {"061", "A90"},
    {"150", "C15"},  {"151", "C16"},  {"153", "C18"},  {"162", "C34"},  {"174", "C50"},
    {"180", "C53"},  {"185", "C61"},  {"204", "C91"},  {"250", "E14"},  {"260", "E40"},
    {"401", "I10"},  {"410", "I21"},  {"413", "I20"},  {"428", "I50"},  {"436", "I64"},
    {"440", "I70"},  {"486", "J18"},  {"491", "J44"},  {"493", "J45"},  {"531", "K25"},
    {"540", "K35"},  {"571", "K70"},  {"E810", "V89"}, {"E819", "V89"}, {"E950", "X60"},
    {"E960", "X85"}, {"E965", "X95"},
};

// `column` selects one of the four string members, and `row.*column` reads that cell of each row.
// For example, &Icd10Row::snomed yields only the rows with a SNOMED value.
CodeMap icd10_map_of(const char* Icd10Row::*column) {
  CodeMap map;
  for (const Icd10Row& row : kIcd10Rows) {
    if (row.*column != nullptr) map.emplace(row.icd10, row.*column);
  }
  return map;
}

// Returns a copy of the mapped text; a missing key gives no value rather than an error.
std::optional<std::string> find(const CodeMap& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Both key forms need at most the first four bytes of the upper-cased text and
// whether it is longer than three.
constexpr std::size_t kKeyPrefixBytes = 4;

// For example, " c50.9 " is trimmed to "c50.9", upper-cased in its first four bytes to "C50.",
// then cut to "C50".
std::string icd10_key(std::string_view code) {
  std::string key = to_upper_unicode(trim_unicode(code), kKeyPrefixBytes);
  if (key.size() > 3) key.resize(3);
  return key;
}

std::string icd9_key(std::string_view code) {
  std::string key = to_upper_unicode(trim_unicode(code), kKeyPrefixBytes);
  // An E code keeps four characters: "E819.0" becomes "E819", while "401.9" becomes "401". A key
  // of three characters or fewer is left as it is.
  if (key.size() > 3) key.resize(key[0] == 'E' ? 4 : 3);
  return key;
}

// --- Biological consistency ----------------------------------------------------

enum class Sex { kMale, kFemale, kUnknown };

// Reads one byte more than the longest spelling, so "FEMALEX" stays seven characters and fails to
// match, instead of being cut down to "FEMALE".
Sex read_sex(std::string_view sex) {
  // Longer than any accepted spelling once upper-cased: unknown.
  constexpr std::size_t kLongestSpelling = 6;
  const std::string upper = to_upper_unicode(trim_unicode(sex), kLongestSpelling + 1);
  if (upper == "M" || upper == "1" || upper == "MALE") return Sex::kMale;
  if (upper == "F" || upper == "2" || upper == "FEMALE") return Sex::kFemale;
  return Sex::kUnknown;
}

// Female genital organs (C51-C58) and inflammatory disease of the female pelvis.
constexpr std::array<std::string_view, 10> kFemaleOnlyCategories = {
    "C51", "C52", "C53", "C54", "C55", "C56", "C57", "C58", "N70", "N71"};
// Male genital organs (C60-C63) and the prostate and testis disorders.
constexpr std::array<std::string_view, 10> kMaleOnlyCategories = {
    "C60", "C61", "C62", "C63", "N40", "N41", "N42", "N43", "N44", "N45"};
// Alzheimer's disease and the dementias that the check treats as senile.
constexpr std::array<std::string_view, 4> kSenileCategories = {"G30", "F00", "F01", "F03"};

// A perinatal cause is implausible from this age in years on.
constexpr std::uint16_t kPerinatalAgeLimit = 2;
// A senile cause is implausible up to this age in years.
constexpr std::uint16_t kChildAgeLimit = 14;

// A linear search; each list holds ten entries or fewer.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view category) {
  return std::find(list.begin(), list.end(), category) != list.end();
}

// Only ASCII is accepted; these tests avoid locale-dependent classification.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string quoted(std::string_view code) { return "'" + std::string(code) + "'"; }

std::string male_inconsistency(std::string_view code) {
  return "Inconsistência biológica: CID " + quoted(code) + " atribuído a indivíduo do sexo masculino";
}
std::string female_inconsistency(std::string_view code) {
  return "Inconsistência biológica: CID " + quoted(code) + " atribuído a indivíduo do sexo feminino";
}
std::string perinatal_inconsistency(std::string_view code, std::uint16_t age) {
  return "Inconsistência biológica: Causa perinatal CID " + quoted(code) + " atribuída a indivíduo de " +
         std::to_string(age) + " anos";
}
std::string senile_inconsistency(std::string_view code, std::uint16_t age) {
  return "Inconsistência biológica: Causa neurodegenerativa senil CID " + quoted(code) +
         " atribuída a criança de " + std::to_string(age) + " anos";
}

}  // namespace

// A function-local static, so the map is built on the first call and C++ guarantees that this
// initialisation runs once, even with concurrent callers.
const CodeMap& icd10_to_icd9_map() {
  static const CodeMap map = icd10_map_of(&Icd10Row::icd9);
  return map;
}

const CodeMap& icd10_to_icd11_map() {
  static const CodeMap map = icd10_map_of(&Icd10Row::icd11);
  return map;
}

const CodeMap& icd10_to_snomed_map() {
  static const CodeMap map = icd10_map_of(&Icd10Row::snomed);
  return map;
}

// Built from the pairs by the range constructor; a repeated ICD-9 key would keep its first pair.
const CodeMap& icd9_to_icd10_map() {
  static const CodeMap map(std::begin(kIcd9Rows), std::end(kIcd9Rows));
  return map;
}

// For example, "i21.9" looks up "I21" and gives "410".
std::optional<std::string> map_icd10_to_icd9(std::string_view icd10) {
  return find(icd10_to_icd9_map(), icd10_key(icd10));
}

std::optional<std::string> map_icd10_to_icd11(std::string_view icd10) {
  return find(icd10_to_icd11_map(), icd10_key(icd10));
}

std::optional<std::string> map_icd10_to_snomed(std::string_view icd10) {
  return find(icd10_to_snomed_map(), icd10_key(icd10));
}

std::optional<std::string> map_icd9_to_icd10(std::string_view icd9) {
  return find(icd9_to_icd10_map(), icd9_key(icd9));
}

Status validate_biological_consistency(std::string_view icd10, std::string_view sex,
                                       std::uint16_t age_years) {
  // The categories are compared as typed: only the chapter letter ignores case.
  const std::string_view code = trim_unicode(icd10);
  // A code that does not start with a letter and two digits passes unchecked. For example, "1A40"
  // and "R5" both return success.
  if (code.size() < 3 || !is_ascii_letter(code[0]) || !is_ascii_digit(code[1]) || !is_ascii_digit(code[2])) {
    return ok_status();
  }
  // Clearing bit 0x20 upper-cases an ASCII letter, so "o80" counts as pregnancy and "p07" as
  // perinatal, while "c53" still misses the upper-case category lists.
  const char chapter = static_cast<char>(code[0] & ~0x20);
  const std::string_view category = code.substr(0, 3);
  const bool pregnancy = chapter == 'O';
  const bool perinatal = chapter == 'P';

  const Sex patient_sex = read_sex(sex);
  // The rules run in a fixed order (male, female, perinatal, senile), so only the first broken
  // rule is reported. Every chapter O code fails for a male patient.
  if (patient_sex == Sex::kMale && (pregnancy || listed(kFemaleOnlyCategories, category))) {
    // The message quotes the code untrimmed, as the caller passed it.
    return CoreError::validation(male_inconsistency(icd10));
  }
  if (patient_sex == Sex::kFemale && listed(kMaleOnlyCategories, category)) {
    return CoreError::validation(female_inconsistency(icd10));
  }
  // This rule applies whatever the sex: age 1 passes, and age 2 fails.
  if (perinatal && age_years >= kPerinatalAgeLimit) {
    return CoreError::validation(perinatal_inconsistency(icd10, age_years));
  }
  // Age 14 fails and 15 passes; an age of 0 also fails.
  if (listed(kSenileCategories, category) && age_years <= kChildAgeLimit) {
    return CoreError::validation(senile_inconsistency(icd10, age_years));
  }
  return ok_status();
}

}  // namespace vantora
