// The decoded DBF table as every reading sees it: columns looked up by their exact field
// name. A missing name, or a column of a type a reading does not accept, counts as absent
// in every row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

namespace vantora {

using ArrayPtr = std::shared_ptr<arrow::Array>;

// The decoded table as the readings and rules see it.
class RawTable {
 public:
  explicit RawTable(const arrow::RecordBatch& batch) : batch_(batch) {}
  // A table decoded from the file named `file_stem` (its name without directory and
  // extension, e.g. DORR2022): some layouts carry facts only in the file's name.
  // `first_row` is the number, in the file, of the table's first record: a file read in
  // runs of records numbers each run from where the last one ended.
  RawTable(const arrow::RecordBatch& batch, std::string_view file_stem, std::int64_t first_row = 0)
      : batch_(batch), file_stem_(file_stem), first_row_(first_row) {}
  // A table that also writes down, in `looked_up`, every field name asked of it: rules
  // run over an empty one tell which fields they read.
  RawTable(const arrow::RecordBatch& batch, std::vector<std::string>& looked_up)
      : batch_(batch), looked_up_(&looked_up) {}

  std::int64_t num_rows() const { return batch_.num_rows(); }
  // The first column named exactly `name`, or nullptr.
  const arrow::Array* column(std::string_view name) const;
  // The stem of the file the table was decoded from; empty when unknown.
  std::string_view file_stem() const { return file_stem_; }
  // The number, in the file, of the table's first record.
  std::int64_t first_row() const { return first_row_; }

 private:
  const arrow::RecordBatch& batch_;
  std::vector<std::string>* looked_up_ = nullptr;
  std::string_view file_stem_;
  std::int64_t first_row_ = 0;
};

// The column named `field` when it has type `type`, else nullptr.
template <typename ArrayT>
const ArrayT* column_of(const RawTable& table, std::string_view field, arrow::Type::type type) {
  const arrow::Array* column = table.column(field);
  if (column == nullptr || column->type_id() != type) return nullptr;
  return static_cast<const ArrayT*>(column);
}

// The column named `field` when its type is one of `accepted` (written to `type`), else nullptr.
const arrow::Array* column_among(const RawTable& table, std::string_view field,
                                 std::initializer_list<arrow::Type::type> accepted, arrow::Type::type& type);

}  // namespace vantora
