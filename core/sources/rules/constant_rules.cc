/*
 * Rules whose column ignores the table's values and depends only on its row count, giving the same
 * text, boolean, timestamp or null in every row.
 */
#include "core/sources/rules/constant_rules.h"

#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

ColumnRule constant_text(std::string text) {
  return [text = std::move(text)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    arrow::StringBuilder builder;
    // The reservation is exact, the text's length times the rows, so every append takes the
    // unchecked path. An empty text reserves nothing and appends empty strings, not nulls.
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), static_cast<int>(text.size())));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      ARROW_RETURN_NOT_OK(append_text(builder, text));
    }
    return finish(builder);
  };
}

ColumnRule constant_bool(bool value) {
  return [value](const RawTable& table) -> arrow::Result<ArrayPtr> {
    return flags(table.num_rows(), [value](std::int64_t) { return value; });
  };
}

ColumnRule all_null(std::shared_ptr<arrow::DataType> type) {
  return [type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    return arrow::MakeArrayOfNull(type, table.num_rows());
  };
}

ColumnRule constant_timestamp(std::int64_t seconds, std::shared_ptr<arrow::DataType> type) {
  return [seconds, type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // The value is stored as given, in whatever unit `type` declares; it is not converted from
    // seconds.
    arrow::TimestampBuilder builder(type, arrow::default_memory_pool());
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(seconds);
    return finish(builder);
  };
}

}  // namespace vantora
