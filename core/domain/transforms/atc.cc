/*
 * Resolves ATC codes to Portuguese drug names or RxNorm concept identifiers from a fixed table of
 * twelve substances. The table is loaded once into a hash map keyed by code. Both public lookups
 * go through find_drug, which normalizes the input before searching the map, so they accept the
 * same spellings.
 */
#include "core/domain/transforms/atc.h"

#include "core/domain/case_mapping.h"
#include "core/domain/unicode.h"

namespace vantora {
namespace {

// Every code here is exactly seven characters, so a key of any other length can never match.
constexpr AtcDrug kAtcRows[] = {
    {"A10BA02", "Metformina", "6809"},
    {"A10BB01", "Glibenclamida", "4815"},
    {"A10AC01", "Insulina NPH", "5856"},
    {"C09CA01", "Losartana Potássica", "52175"},
    {"C09AA02", "Maleato de Enalapril", "3827"},
    {"C03AA03", "Hidroclorotiazida", "5487"},
    {"C07AB03", "Atenolol", "1202"},
    {"B01AC06", "Ácido Acetilsalicílico", "1191"},
    {"R03AC02", "Sulfato de Salbutamol", "435"},
    {"R03BA01", "Dipropionato de Beclometasona", "1343"},
    {"J01CA04", "Amoxicilina", "723"},
    {"J01FA10", "Azitromicina", "18631"},
};

constexpr std::size_t kAtcCodeLength = 7;

const AtcDrug* find_drug(std::string_view atc_code) {
  // One byte past a code is enough to know the text is too long to match.
  const std::string key = to_upper_unicode(trim_unicode(atc_code), kAtcCodeLength + 1);
  const auto& map = atc_map();
  // A padded lower-case " a10ba02 " becomes "A10BA02" and finds Metformina, while "A10B" stays
  // four characters long and misses.
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const std::unordered_map<std::string, AtcDrug>& atc_map() {
  // The static local is initialized exactly once, even when first calls happen concurrently. Every
  // call returns the same map, and emplace keeps the first row if a code repeats.
  static const auto map = [] {
    std::unordered_map<std::string, AtcDrug> rows;
    for (const AtcDrug& drug : kAtcRows) rows.emplace(drug.code, drug);
    return rows;
  }();
  return map;
}

std::optional<std::string> lookup_atc(std::string_view atc_code) {
  const AtcDrug* drug = find_drug(atc_code);
  if (drug == nullptr) return std::nullopt;
  // The name is a view into the constant table, and the result is an owned copy of it.
  return std::string(drug->name);
}

std::optional<std::string> map_atc_to_rxnorm(std::string_view atc_code) {
  const AtcDrug* drug = find_drug(atc_code);
  if (drug == nullptr) return std::nullopt;
  return std::string(drug->rxcui);
}

}  // namespace vantora
