// Builders of small Arrow columns and batches for the CSAP tests.
#pragma once

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace vantora::testing {

// Builds small Arrow columns and batches for tests, reporting builder failures as gtest failures
// instead of aborting. column_of appends each value, or a null for an empty optional. It
// default-constructs BuilderT when no type is given and otherwise asks MakeBuilder for a builder
// of that type. text and numbers are shorthands for UTF-8 and primitive numeric columns. batch_of
// zips named columns into a RecordBatch whose schema carries the optional metadata.
template <typename BuilderT, typename T>
std::shared_ptr<arrow::Array> column_of(const std::vector<std::optional<T>>& values,
                                        std::shared_ptr<arrow::DataType> type = nullptr) {
  std::unique_ptr<arrow::ArrayBuilder> any;
  if constexpr (std::is_default_constructible_v<BuilderT>) {
    if (!type) any = std::make_unique<BuilderT>();
  }
  // With an explicit type, as for a Decimal128Builder, the builder comes from MakeBuilder. The
  // static_cast below then relies on BuilderT matching the builder made for that type.
  if (!any) EXPECT_TRUE(arrow::MakeBuilder(arrow::default_memory_pool(), type, &any).ok());
  auto& builder = static_cast<BuilderT&>(*any);
  for (const auto& v : values) {
    if (v) {
      EXPECT_TRUE(builder.Append(*v).ok());
    } else {
      EXPECT_TRUE(builder.AppendNull().ok());
    }
  }
  std::shared_ptr<arrow::Array> out;
  EXPECT_TRUE(builder.Finish(&out).ok());
  return out;
}

inline std::shared_ptr<arrow::Array> text(const std::vector<std::optional<std::string>>& values) {
  return column_of<arrow::StringBuilder>(values);
}

template <typename ArrowType>
std::shared_ptr<arrow::Array> numbers(const std::vector<std::optional<typename ArrowType::c_type>>& values) {
  return column_of<arrow::NumericBuilder<ArrowType>>(values);
}

struct NamedColumn {
  std::string name;
  std::shared_ptr<arrow::Array> array;
};

inline std::shared_ptr<arrow::RecordBatch> batch_of(const std::vector<NamedColumn>& columns,
                                                    std::shared_ptr<const arrow::KeyValueMetadata> metadata = nullptr) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (const auto& c : columns) {
    fields.push_back(arrow::field(c.name, c.array->type()));
    arrays.push_back(c.array);
  }
  // The row count comes from the first column alone, and is 0 with no columns. The lengths of the
  // other columns are not checked here.
  const std::int64_t rows = arrays.empty() ? 0 : arrays.front()->length();
  return arrow::RecordBatch::Make(arrow::schema(fields, std::move(metadata)), rows, arrays);
}

}  // namespace vantora::testing
