/*
 * Flattens an array of JSON objects into one Arrow record batch. Columns::add walks each record
 * recursively, gives dotted names their columns in first-seen order, and widens each column's Kind
 * as values arrive. Each row keeps pointers into the parsed document rather than copies. assemble
 * then makes one builder per column from the final kinds and replays every row, writing nulls for
 * absent columns. Because the rows hold pointers, assembly must finish while `parsed` in
 * read_json_records is still alive.
 */
#include "core/decoders/json/records.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/decoders/json/document.h"

namespace vantora {
namespace {

using Json = JsonDocument;

CoreError decoding(std::string detail) { return CoreError::tabular_decoding(std::move(detail)); }

// What a column's values allow it to be, from the narrowest to text.
enum class Kind : std::uint8_t { kNone, kBool, kInt, kFloat, kText };

Kind kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return Kind::kNone;
    case Json::value_t::boolean:
      return Kind::kBool;
    case Json::value_t::number_integer:
      return Kind::kInt;
    case Json::value_t::number_unsigned:
      // An unsigned value above the int64 maximum, such as 18446744073709551615, cannot go into an
      // int64 column, so it is counted as text.
      return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? Kind::kInt
                 : Kind::kText;
    case Json::value_t::number_float:
      return Kind::kFloat;
    default:
      return Kind::kText;
  }
}

// Examples: a null never changes the column, int with float gives float, bool with int gives text,
// and text stays text whatever follows. A column that only ever sees nulls stays kNone and is
// later built as utf8 holding only nulls.
Kind widen(Kind column, Kind value) {
  if (value == Kind::kNone || column == value) return column;
  if (column == Kind::kNone) return value;
  const bool numbers = (column == Kind::kInt || column == Kind::kFloat) && (value == Kind::kInt || value == Kind::kFloat);
  return numbers ? Kind::kFloat : Kind::kText;
}

struct Columns {
  std::vector<std::string> names;
  std::vector<Kind> kinds;
  std::unordered_map<std::string, std::size_t> index;
  // Per record, the (column, value) pairs it has.
  std::vector<std::vector<std::pair<std::size_t, const Json*>>> cells;

  std::size_t column(const std::string& name) {
    // The next index, names.size(), is used only when the name is new; a repeated name returns the
    // column it already has.
    auto [found, added] = index.try_emplace(name, names.size());
    if (added) {
      names.push_back(name);
      kinds.push_back(Kind::kNone);
    }
    return found->second;
  }

  void add(std::vector<std::pair<std::size_t, const Json*>>& row, const std::string& prefix, const Json& object) {
    for (const auto& [key, value] : object.items()) {
      std::string name = prefix.empty() ? key : prefix + "." + key;
      // A nested object gets no column of its own; an empty one adds nothing. Arrays are not
      // objects, so they reach a column as kText.
      if (value.is_object()) {
        add(row, name, value);
        continue;
      }
      const std::size_t at = column(name);
      kinds[at] = widen(kinds[at], kind_of(value));
      // Stores the address of the value inside the parsed document.
      row.emplace_back(at, &value);
    }
  }
};

arrow::Status append(arrow::ArrayBuilder& builder, Kind kind, const Json* value) {
  // A JSON null is written as a null whatever the column's kind.
  if (value == nullptr || value->is_null()) return builder.AppendNull();
  switch (kind) {
    case Kind::kBool:
      // These casts hold because each builder was made from type_of of this same kind. A float
      // column may receive integers, which get<double> converts.
      return static_cast<arrow::BooleanBuilder&>(builder).Append(value->get<bool>());
    case Kind::kInt:
      return static_cast<arrow::Int64Builder&>(builder).Append(value->get<std::int64_t>());
    case Kind::kFloat:
      return static_cast<arrow::DoubleBuilder&>(builder).Append(value->get<double>());
    default:
      return static_cast<arrow::StringBuilder&>(builder).Append(value->is_string() ? value->get<std::string>()
                                                                                  : value->dump());
  }
}

std::shared_ptr<arrow::DataType> type_of(Kind kind) {
  switch (kind) {
    case Kind::kBool:
      return arrow::boolean();
    case Kind::kInt:
      return arrow::int64();
    case Kind::kFloat:
      return arrow::float64();
    default:
      return arrow::utf8();
  }
}

// Rows in order, each column's builder taking the row's value or a null. A name that comes
// twice in one record (a key "a.b" beside a nested "a": {"b": ...}) keeps its first value.
Result<std::shared_ptr<arrow::RecordBatch>> assemble(const Columns& columns) {
  const std::size_t count = columns.names.size();
  std::vector<std::unique_ptr<arrow::ArrayBuilder>> builders(count);
  auto failed = [](const arrow::Status& status) {
    return decoding("Falha na criação do RecordBatch Apache Arrow a partir do JSON: " + status.ToString());
  };
  for (std::size_t c = 0; c < count; ++c) {
    // Builder types follow the final kinds, which are known only after every record has been
    // scanned.
    arrow::Status made = arrow::MakeBuilder(arrow::default_memory_pool(), type_of(columns.kinds[c]), &builders[c]);
    if (!made.ok()) return failed(made);
  }
  // Marks which columns the current row has written; it is reset for each row.
  std::vector<bool> filled(count);
  for (const auto& row : columns.cells) {
    std::fill(filled.begin(), filled.end(), false);
    for (const auto& [at, value] : row) {
      if (filled[at]) continue;
      filled[at] = true;
      if (arrow::Status added = append(*builders[at], columns.kinds[at], value); !added.ok()) return failed(added);
    }
    // Every builder receives exactly one value per row, so every array ends up with cells.size()
    // entries.
    for (std::size_t c = 0; c < count; ++c) {
      if (filled[c]) continue;
      if (arrow::Status added = builders[c]->AppendNull(); !added.ok()) return failed(added);
    }
  }
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (std::size_t c = 0; c < count; ++c) {
    std::shared_ptr<arrow::Array> array;
    if (arrow::Status finished = builders[c]->Finish(&array); !finished.ok()) return failed(finished);
    fields.push_back(arrow::field(columns.names[c], type_of(columns.kinds[c])));
    arrays.push_back(std::move(array));
  }
  // An empty record array yields a batch with no columns and zero rows.
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), static_cast<std::int64_t>(columns.cells.size()),
                                  std::move(arrays));
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> read_json_records(std::span<const std::uint8_t> document,
                                                              const std::string& records_path) {
  VANTORA_ASSIGN_OR_RETURN(const Json parsed, parse_json_document(document));
  const Json* records = &parsed;
  if (!records_path.empty()) {
    try {
      const Json::json_pointer pointer(records_path);
      // A path that is absent, and a malformed pointer whose exception is caught below, both end
      // up as nullptr and so share the error that follows.
      records = parsed.contains(pointer) ? &parsed.at(pointer) : nullptr;
    } catch (const Json::exception&) {
      records = nullptr;
    }
  }
  // An empty records_path leaves `records` pointing at the document root.
  if (records == nullptr || !records->is_array()) return decoding("JSON sem lista de registros em '" + records_path + "'");

  Columns columns;
  columns.cells.reserve(records->size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    const Json& record = (*records)[i];
    // The record index in the message counts from zero.
    if (!record.is_object()) return decoding("Registro JSON " + std::to_string(i) + " não é um objeto");
    columns.cells.emplace_back();
    columns.add(columns.cells.back(), "", record);
  }
  return assemble(columns);
}

}  // namespace vantora
