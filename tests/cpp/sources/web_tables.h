// Table-normalising web sources on crafted DBF tables: the bytes are a real DBF image,
// decoded by the engine's reader, then mapped by the source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/record_batch.h>
#include <gtest/gtest.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/dbf/dbf_fixtures.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora::testing {

// One raw field: its name, DBF type letter and stored values, one per row (a blank value
// is an empty field: null for N, F, D and L, empty text for C).
struct DbfField {
  std::string name;
  char type;
  std::vector<std::string> values;
  std::uint8_t decimals = 0;
};

// The longest name a DBF field descriptor holds.
inline constexpr std::size_t kDbfNameLimit = 10;

// The DBF image of the fields; fields named beyond the DBF limit are stored as F0, F1, ...
inline std::vector<std::uint8_t> dbf_bytes(const std::vector<DbfField>& fields, bool placeholder_names) {
  DbfImage image;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t width = 1;
    for (const auto& value : fields[i].values) width = std::max(width, value.size());
    image.fields.push_back({placeholder_names ? "F" + std::to_string(i) : fields[i].name, fields[i].type,
                            static_cast<std::uint8_t>(width), fields[i].decimals});
  }
  const std::size_t rows = fields.empty() ? 0 : fields.front().values.size();
  for (std::size_t row = 0; row < rows; ++row) {
    std::vector<std::string> values;
    for (const auto& field : fields) values.push_back(field.values.at(row));
    image.records.push_back(record(image.fields, values));
  }
  return image.bytes();
}

inline std::shared_ptr<const MappedSource> mapped(const SourcePtr& source) {
  return std::dynamic_pointer_cast<const MappedSource>(source);
}

// The one batch the source makes of the fields. Publishers name many fields beyond the
// DBF limit; such tables are decoded under placeholder names and renamed before mapping,
// the others go through the whole downloaded-bytes path, except for sources whose services
// answer JSON or CSV: their mapping tables are checked here on the same decoded DBF table.
inline std::shared_ptr<arrow::RecordBatch> normalise(const SourcePtr& source, const std::vector<DbfField>& fields) {
  const bool long_names = std::any_of(fields.begin(), fields.end(),
                                      [](const DbfField& field) { return field.name.size() > kDbfNameLimit; });
  const auto bytes = dbf_bytes(fields, long_names);
  const FetchShape shape = mapped(source)->shape();
  const bool web_payload =
      shape == FetchShape::kJsonRecords || shape == FetchShape::kCsvTable || shape == FetchShape::kIbgeAggregates;
  if (!long_names && !web_payload) {
    auto batches = mapped(source)->normalise_download(bytes, EnginePorts{});
    EXPECT_TRUE(batches.ok()) << batches.error().display();
    if (!batches.ok() || batches->size() != 1) return nullptr;
    return batches->front();
  }
  auto raw = read_dbf(bytes);
  EXPECT_TRUE(raw.ok()) << raw.error().display();
  if (!raw.ok()) return nullptr;
  arrow::FieldVector named;
  for (int i = 0; i < (*raw)->num_columns(); ++i) {
    named.push_back(arrow::field(fields[static_cast<std::size_t>(i)].name, (*raw)->column(i)->type()));
  }
  auto renamed = arrow::RecordBatch::Make(arrow::schema(named), (*raw)->num_rows(), (*raw)->columns());
  auto batch = mapped(source)->normalise_table(*renamed);
  EXPECT_TRUE(batch.ok()) << batch.error().display();
  return batch.ok() ? *batch : nullptr;
}

// One mapping case: the raw fields and, per canonical column checked, its values as JSON.
struct MappingCase {
  std::string what;
  std::vector<DbfField> raw;
  std::vector<std::pair<std::string, std::string>> expected;
};

inline void expect_mapping(const SourcePtr& source, const MappingCase& test) {
  SCOPED_TRACE(test.what);
  auto batch = normalise(source, test.raw);
  ASSERT_NE(batch, nullptr);
  ASSERT_TRUE(batch->schema()->Equals(*source->schema())) << batch->schema()->ToString();
  for (const auto& [name, json] : test.expected) {
    auto column = batch->GetColumnByName(name);
    ASSERT_NE(column, nullptr) << name;
    auto want = array_of(column->type(), json);
    EXPECT_TRUE(column->Equals(*want)) << name << ": got " << column->ToString() << "\nwanted " << want->ToString();
  }
}

}  // namespace vantora::testing
