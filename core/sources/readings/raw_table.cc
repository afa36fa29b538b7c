/*
 * Looks up decoded columns by exact name, optionally recording each asked name, and narrows a
 * column to a list of accepted types.
 */
#include "core/sources/readings/raw_table.h"

namespace vantora {

const arrow::Array* RawTable::column(std::string_view name) const {
  // The name is recorded before the search, so fields a rule asks for are listed even when the
  // table lacks them.
  if (looked_up_ != nullptr) looked_up_->emplace_back(name);
  const auto& fields = batch_.schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Linear scan; with duplicate names the first one wins.
    if (fields[i]->name() == name) return batch_.column(static_cast<int>(i)).get();
  }
  return nullptr;
}

const arrow::Array* column_among(const RawTable& table, std::string_view field,
                                 std::initializer_list<arrow::Type::type> accepted, arrow::Type::type& type) {
  const arrow::Array* column = table.column(field);
  if (column == nullptr) return nullptr;
  // The column's single type id matches at most one entry; `type` is written only on success, so a
  // nullptr result leaves it unchanged.
  for (auto candidate : accepted) {
    if (column->type_id() == candidate) {
      type = candidate;
      return column;
    }
  }
  return nullptr;
}

}  // namespace vantora
