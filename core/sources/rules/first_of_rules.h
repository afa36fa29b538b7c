// First-of rules, for tables whose publishers name a field in several ways: each row
// takes the first field whose reading gives a value the rule accepts, then the fallback
// (or a null).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Text, never null: the first field whose text is not null (trimmed), else `fallback`.
ColumnRule first_text_or(FieldList fields, std::string fallback, int bytes_per_row = 8);
// Text, never null: the first field holding text, harmonised; "0000000" when none does
// or harmonisation fails.
ColumnRule first_municipality_code(FieldList fields);
// Date, never null: the first field with a date in the row; 1970-01-01 when none has.
ColumnRule first_date_or_epoch(FieldList fields, TextDate text_dates = TextDate::kNone);
// A date field and how its source writes it as text, for sources whose layouts changed
// both the name and the writing of a date.
struct DatedField {
  std::string field;
  TextDate text_dates = TextDate::kNone;
};
// Date, never null: the first field with a date in the row, each read with its own text
// pattern; 1970-01-01 when none has.
ColumnRule first_dated_or_epoch(std::vector<DatedField> fields);
// Unsigned, never null: the first unsigned reading below 256, 65536 or 2^32.
ColumnRule first_u8_or(FieldList fields, std::uint8_t fallback);
ColumnRule first_u16_or(FieldList fields, std::uint16_t fallback);
ColumnRule first_u32_or(FieldList fields, std::uint32_t fallback);
// Unsigned 8-bit, nullable: the first unsigned reading below 256, else null.
ColumnRule first_optional_u8(FieldList fields);
// 64-bit float, never null: the first float reading, else `fallback`.
ColumnRule first_f64_or(FieldList fields, double fallback);
// 64-bit float, nullable: the first float reading, else null.
ColumnRule first_optional_f64(FieldList fields);
// 32-bit float, nullable: the first float reading narrowed to 32 bits, else null.
ColumnRule first_optional_f32(FieldList fields);
// Boolean, never null: the first boolean reading, else `fallback`.
ColumnRule first_bool_or(FieldList fields, bool fallback);
// Text, nullable: the first field whose text is not null (trimmed, possibly empty), else null.
ColumnRule first_optional_text(FieldList fields, int bytes_per_row = 8);
// The first value of several rules' columns, all of one type: per row, the first column
// not null there; null where all are. For a value that different layouts compute in
// different ways (an age in years in one, a unit and an amount in another).
ColumnRule first_valid_of(std::vector<ColumnRule> rules);
// Text, nullable: the first field whose trimmed text is not empty, else null.
ColumnRule first_nonempty_text(FieldList fields, int bytes_per_row = 8);

}  // namespace vantora
