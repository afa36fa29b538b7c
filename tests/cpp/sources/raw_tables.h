// Crafted raw tables, shaped like the batches the DBF reader decodes, for the adapter tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array.h>
#include <arrow/json/from_string.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace vantora::testing {

struct RawColumn {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  std::string values;  // JSON array
};

inline std::shared_ptr<arrow::Array> array_of(const std::shared_ptr<arrow::DataType>& type,
                                              const std::string& json) {
  auto array = arrow::json::ArrayFromJSONString(type, json);
  EXPECT_TRUE(array.ok()) << array.status().ToString() << " in " << json;
  return array.ValueOrDie();
}

// A raw table of the given columns; `rows` sets the row count of a table without columns
// that matter (a single column named "OUTRO" is then added).
inline std::shared_ptr<arrow::RecordBatch> raw_table(const std::vector<RawColumn>& columns) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (const auto& column : columns) {
    fields.push_back(arrow::field(column.name, column.type));
    arrays.push_back(array_of(column.type, column.values));
  }
  const std::int64_t rows = arrays.empty() ? 0 : arrays.front()->length();
  return arrow::RecordBatch::Make(arrow::schema(fields), rows, arrays);
}

// A table of `rows` rows whose only field no adapter reads.
inline std::shared_ptr<arrow::RecordBatch> unrelated_table(int rows) {
  std::string values = "[";
  for (int i = 0; i < rows; ++i) values += (i ? ",\"x\"" : "\"x\"");
  return raw_table({{"OUTRO", arrow::utf8(), values + "]"}});
}

// The bytes of a file of tests/data (real DATASUS downloads), or none if it is missing.
inline std::vector<std::uint8_t> test_data_file(const std::string& name) {
  std::ifstream in(std::string(VANTORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one asynchronous operation to completion on the calling thread.
template <typename T>
T run_to_completion(asio::awaitable<T> operation) {
  asio::io_context io;
  std::optional<T> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(operation)); }, asio::detached);
  io.run();
  return std::move(*result);
}

}  // namespace vantora::testing
