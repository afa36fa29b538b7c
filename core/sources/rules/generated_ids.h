// Record identifiers: the file's own id where a row has one, else one generated from
// the source's prefix and the row number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Text, never null: the trimmed value when non-empty, else "{prefix}_{stem}_{row}", {stem}
// the name of the file the table came from ("{prefix}_{row}" when it is unknown).
ColumnRule record_id_or_generated(std::string field, std::string prefix, int bytes_per_row = 12);
// Text, never null: the first non-empty trimmed text, else generated as above.
ColumnRule first_id_or_generated(FieldList fields, std::string prefix, int bytes_per_row = 12);

}  // namespace vantora
