// What an adapter's table holds in each row: a rule that builds one canonical column of
// exactly num_rows() values from the decoded table. Bad or missing raw values never fail a
// rule (each substitutes its documented default or a null); failures are the columnar
// library's own (allocation).
#pragma once

#include <functional>

#include <arrow/result.h>

#include "core/sources/readings/first_of.h"
#include "core/sources/readings/raw_table.h"
#include "core/sources/readings/readings.h"

namespace vantora {

using ColumnRule = std::function<arrow::Result<ArrayPtr>(const RawTable&)>;

}  // namespace vantora
