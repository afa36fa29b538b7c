// Codes of one raw field turned into canonical values: sex and race codes, one-character
// code tables, flags stored as "1", and texts classified by what they contain. (Age codes
// have a file of their own.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Text, never null: one trimmed character "1"/"M" gives "M", "2"/"F" gives "F", else "U".
// The same letters as the population tables' SEXO (1 male, 2 female), so counts of
// events meet the population of their sex.
ColumnRule sex_code(std::string field);
// The same, with `other_female_code` also giving "F": SIH writes female as 3 (its layout
// keeps 2 for older files).
ColumnRule sex_code(std::string field, char other_female_code);
// Text, nullable: the race or colour of field "RACACOR" by its one-character code.
ColumnRule race_name();
// The same from the first of `fields` holding text (older layouts wrote RACCOR).
ColumnRule race_name(FieldList fields);
// Boolean, never null: true exactly when the field holds 1, as text (trimmed) or as an
// integer column (DBF numeric without decimals); false otherwise.
ColumnRule equals_one(std::string field);
// Boolean, never null: true exactly when the field's trimmed text is the single
// character 1; false for other text, null, a missing field or a non-text column.
ColumnRule text_is_one(std::string field);
// Text, nullable: the text that `codes` gives to the field's trimmed one-character value;
// null for any other value, a null or a missing field.
using CharCodes = std::vector<std::pair<char, std::string>>;
ColumnRule coded_text(std::string field, CharCodes codes, int bytes_per_row = 8);
// The same from the first of `fields` holding text.
ColumnRule coded_text(FieldList fields, CharCodes codes, int bytes_per_row = 8);
// Text, never null: `match` when the field's trimmed text contains one of `needles`
// (bytewise, so case-sensitive); `otherwise` for any other text, a null or a missing field.
ColumnRule text_containing_or(std::string field, std::vector<std::string> needles, std::string match,
                              std::string otherwise, int bytes_per_row = 8);

}  // namespace vantora
