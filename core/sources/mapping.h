// The table runner: a source's canonical schema and its conversions are one table of
// ColumnMapping rows; one generic function turns a raw table into the canonical batch.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/domain/error.h"
#include "core/sources/column_rules.h"

namespace vantora {

inline constexpr bool kRequired = false;
inline constexpr bool kNullable = true;

struct ColumnMapping {
  std::string_view name;
  std::shared_ptr<arrow::DataType> type;
  bool nullable = false;
  // Empty while the conversion of this column is not written yet.
  ColumnRule rule;
};

// How a source reports a canonical batch that cannot be assembled: the error kind and
// the text put before the columnar library's description.
struct AssemblyFailure {
  ErrorKind kind = ErrorKind::kAnalyticalTransform;
  std::string_view message_prefix;
};

// The canonical schema of a mapping table: its rows in order, without metadata.
std::shared_ptr<arrow::Schema> schema_of(std::span<const ColumnMapping> columns);

// True when every column has its conversion.
bool is_complete(std::span<const ColumnMapping> columns);

// The raw fields the table's rules read, each once, sorted. Every field lookup of a rule
// goes through RawTable, so running the rules once over a table without rows or columns
// finds them all.
std::vector<std::string> fields_read_by(std::span<const ColumnMapping> columns);

// Builds every column of `schema` (made by schema_of of the same table) from `raw`, one
// value per raw row, and assembles the batch. `file_stem` names the file `raw` was
// decoded from, for the rules that read it (empty when unknown); `first_row` the number of
// its first record in that file.
Result<std::shared_ptr<arrow::RecordBatch>> map_columns(std::span<const ColumnMapping> columns,
                                                        const std::shared_ptr<arrow::Schema>& schema,
                                                        const arrow::RecordBatch& raw,
                                                        const AssemblyFailure& failure,
                                                        std::string_view file_stem = {},
                                                        std::int64_t first_row = 0);

}  // namespace vantora
