// Crosswalks between the ICD-9, ICD-10, ICD-11 and SNOMED CT vocabularies for the
// categories behind the engine's indicators, and the plausibility check of a
// diagnosis against the patient's sex and age.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/domain/error.h"

namespace vantora {

// Category code to code. Built on first use, read-only afterwards.
using CodeMap = std::unordered_map<std::string, std::string>;

const CodeMap& icd10_to_icd9_map();
const CodeMap& icd10_to_icd11_map();
const CodeMap& icd10_to_snomed_map();
const CodeMap& icd9_to_icd10_map();

// Lookups never fail: a code without a row gives no value. The code is trimmed of
// white space and upper-cased; an ICD-10 code is reduced to its three-character
// category (C50.9 looks up C50), an ICD-9 code to its three-digit category or, for
// the external causes, to E and three digits (E819.0 looks up E819).
std::optional<std::string> map_icd10_to_icd9(std::string_view icd10);
std::optional<std::string> map_icd10_to_icd11(std::string_view icd10);
// The SNOMED CT concept identifier (SCTID) as decimal text.
std::optional<std::string> map_icd10_to_snomed(std::string_view icd10);
std::optional<std::string> map_icd9_to_icd10(std::string_view icd9);

// Succeeds when the diagnosis is plausible for the sex and age, or when the code is
// not a well-formed ICD-10 category (it is then not checked). An implausible pair is a
// validation error naming the code as passed. `sex` reads M, 1 or MALE as male and
// F, 2 or FEMALE as female, case-insensitively; anything else disables the sex rules.
Status validate_biological_consistency(std::string_view icd10, std::string_view sex,
                                       std::uint16_t age_years);

}  // namespace vantora
