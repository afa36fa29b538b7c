// Columns that do not depend on the raw values: the same text, flag or instant in every
// row, or nulls of a type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// The same text, or the same boolean, in every row.
ColumnRule constant_text(std::string text);
ColumnRule constant_bool(bool value);
// Null in every row, of the given type.
ColumnRule all_null(std::shared_ptr<arrow::DataType> type);
// The same instant, in seconds since the epoch, in every row of a timestamp column of `type`.
ColumnRule constant_timestamp(std::int64_t seconds, std::shared_ptr<arrow::DataType> type);

}  // namespace vantora
