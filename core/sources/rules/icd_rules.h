// Diagnoses and causes of death coded in the ICD: codes as the canonical ICD-10 columns
// hold them (never an ICD-9 code), the first real code among several diagnosis fields, and
// the classification of a cause as maternal.
#pragma once

#include <string>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Text, nullable: the ICD-10 code of `field`. ICD-9 codes become their ICD-10 category
// where the engine's crosswalk pairs the two categories one to one, and null otherwise
// (the code itself stays in the raw field). A code is ICD-9 when the table holds
// `icd9_layout_field` (a layout of the ICD-9 era, SIM before 1996) or when it begins with
// a digit: every ICD-10 code begins with a letter, and SIH files before 1998 write their
// ICD-9 diagnoses as six digits in a layout without a field of its own. Other codes are
// given trimmed, as written, and `fallback` where the field is null, empty or only zeros.
// An empty `icd9_layout_field` names no such layout.
ColumnRule icd10_code(std::string field, std::string fallback, std::string icd9_layout_field);
// Boolean, never null: whether the underlying cause in `field` is maternal, by the ICD-10
// ranges, or by the ICD-9 ones in a table holding `icd9_layout_field`; false where there
// is no cause.
ColumnRule maternal_cause(std::string field, std::string icd9_layout_field);
// Text, nullable: the first ICD-10 code among `fields`, trimmed; a field that is empty,
// zero-filled (layouts zero-fill a diagnosis field they no longer use) or holds an ICD-9
// code (beginning with a digit) gives none; null when no field gives one.
ColumnRule first_icd10_code(FieldList fields, int bytes_per_row = 5);

}  // namespace vantora
