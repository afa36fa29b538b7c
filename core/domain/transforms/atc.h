// WHO ATC (Anatomical Therapeutic Chemical) codes of the substances most dispensed in
// primary care, with their Portuguese names and RxNorm concepts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantora {

struct AtcDrug {
  std::string_view code;   // seven characters: the chemical substance level
  std::string_view name;   // Portuguese name, UTF-8
  std::string_view rxcui;  // RxNorm concept identifier, decimal text
};

// Seven-character ATC code to its drug. Built on first use, read-only afterwards.
const std::unordered_map<std::string, AtcDrug>& atc_map();

// Lookups never fail. The code is trimmed of white space and upper-cased, then must
// match a whole seven-character code: a higher ATC level (A10B) matches nothing.
std::optional<std::string> lookup_atc(std::string_view atc_code);
std::optional<std::string> map_atc_to_rxnorm(std::string_view atc_code);

}  // namespace vantora
