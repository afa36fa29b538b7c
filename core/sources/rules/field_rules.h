// One raw field, one canonical column: the reading of the field converted to the column's
// type, with the default or null the rule names where the reading gives nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Text, never null: the trimmed value; `fallback` when null or absent.
ColumnRule text_or_default(std::string field, std::string fallback, int bytes_per_row = 8);
// Text, nullable: the trimmed value; null when empty, null or absent.
ColumnRule optional_text(std::string field, int bytes_per_row = 8);
// Text, never null: the seven-digit IBGE code; "0000000" when null, absent or invalid.
ColumnRule municipality_code(std::string field);
// Date, never null: the date reading; 1970-01-01 when it gives no value.
ColumnRule date_or_epoch(std::string field, TextDate text_dates = TextDate::kNone);
// Date, nullable: the date reading; null when it gives no value.
ColumnRule optional_date(std::string field, TextDate text_dates = TextDate::kNone);
// Unsigned 16-bit, never null: the unsigned reading when below 65536, else 0.
ColumnRule u16_or_zero(std::string field);
// Unsigned 16-bit, nullable: the unsigned reading when below 65536, else null.
ColumnRule optional_u16(std::string field);
// Unsigned 8-bit, nullable: the unsigned reading when below 256, else null.
ColumnRule optional_u8(std::string field);
// Unsigned 32-bit, never null: the unsigned reading, else 1.
ColumnRule u32_or_one(std::string field);
// Unsigned 8-bit, never null: the unsigned reading when below 256, else `fallback`.
ColumnRule u8_or(std::string field, std::uint8_t fallback);
// 64-bit float, never null: the float reading, else 0.0.
ColumnRule f64_or_zero(std::string field);
// 32-bit float, never null: the float reading narrowed to 32 bits; 0.0 when absent.
ColumnRule f32_or_zero(std::string field);

}  // namespace vantora
