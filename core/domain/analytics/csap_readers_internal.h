// Readers of the cost and the length of stay of each admission, resolved once per batch
// from the column the role lookup finds: shared by the whole-batch evaluation and the
// evaluation by group. Nulls, absent columns, unparseable texts and negative signed
// lengths of stay read as 0.
#pragma once

#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <cstdint>
#include <type_traits>
#include <variant>

#include "core/domain/analytics/csap_columns_internal.h"
#include "core/domain/analytics/csap_evaluation.h"

namespace vantora::csap_internal {

// Used when the batch has no cost column: every admission costs 0.
struct ZeroCost {
  double operator()(std::int64_t) const noexcept { return 0.0; }
};

// Reads a fixed-width numeric column straight from its value buffer, checking validity per row; a
// null costs 0.
template <typename T>
class NumericCost {
 public:
  explicit NumericCost(const arrow::ArrayData& data) : validity_(data), values_(data.GetValues<T>(1)) {}
  double operator()(std::int64_t row) const noexcept {
    return validity_.valid(row) ? static_cast<double>(values_[row]) : 0.0;
  }

 private:
  Validity validity_;
  const T* values_;
};

// Parses each valid text with parse_cost_text; a null costs 0.
class TextCost {
 public:
  explicit TextCost(const arrow::ArrayData& data) : column_(data) {}
  double operator()(std::int64_t row) const noexcept {
    return column_.valid(row) ? parse_cost_text(column_.at(row)) : 0.0;
  }

 private:
  TextColumn column_;
};

// Used when the batch has no length-of-stay column: every stay is 0 days.
struct ZeroDays {
  std::uint64_t operator()(std::int64_t) const noexcept { return 0; }
};

// Reads fixed-width integer days from the value buffer; a null reads 0.
template <typename T>
class NumericDays {
 public:
  explicit NumericDays(const arrow::ArrayData& data) : validity_(data), values_(data.GetValues<T>(1)) {}
  std::uint64_t operator()(std::int64_t row) const noexcept {
    if (!validity_.valid(row)) return 0;
    const T value = values_[row];
    // Only signed types can be negative; -3 reads 0 instead of wrapping to a huge unsigned count
    // on the cast below.
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) return 0;
    }
    return static_cast<std::uint64_t>(value);
  }

 private:
  Validity validity_;
  const T* values_;
};

// Parses each valid text with parse_days_text; a null reads 0.
class TextDays {
 public:
  explicit TextDays(const arrow::ArrayData& data) : column_(data) {}
  std::uint64_t operator()(std::int64_t row) const noexcept {
    return column_.valid(row) ? parse_days_text(column_.at(row)) : 0;
  }

 private:
  TextColumn column_;
};

using CostReader = std::variant<ZeroCost, NumericCost<double>, NumericCost<float>, NumericCost<std::int64_t>,
                                NumericCost<std::uint64_t>, TextCost>;
using DaysReader = std::variant<ZeroDays, NumericDays<std::uint8_t>, NumericDays<std::uint16_t>,
                                NumericDays<std::uint32_t>, NumericDays<std::int32_t>,
                                NumericDays<std::int64_t>, TextDays>;

// The lookup only returns columns of the accepted types, so every id here is covered.
inline CostReader cost_reader(const arrow::RecordBatch& batch) {
  // A negative index means no cost column, and the batch is read as costing nothing.
  const int index = find_role_column(*batch.schema(), ColumnRole::kCost);
  if (index < 0) return ZeroCost{};
  const arrow::ArrayData& data = *batch.column_data(index);
  switch (data.type->id()) {
    case arrow::Type::DOUBLE:
      return NumericCost<double>(data);
    case arrow::Type::FLOAT:
      return NumericCost<float>(data);
    case arrow::Type::INT64:
      return NumericCost<std::int64_t>(data);
    case arrow::Type::UINT64:
      return NumericCost<std::uint64_t>(data);
    // Every cost column type other than these four numeric ones is read as text.
    default:
      return TextCost(data);
  }
}

// Resolved like cost_reader, for the length-of-stay role; types outside the five listed integers
// are read as text.
inline DaysReader days_reader(const arrow::RecordBatch& batch) {
  const int index = find_role_column(*batch.schema(), ColumnRole::kLengthOfStay);
  if (index < 0) return ZeroDays{};
  const arrow::ArrayData& data = *batch.column_data(index);
  switch (data.type->id()) {
    case arrow::Type::UINT8:
      return NumericDays<std::uint8_t>(data);
    case arrow::Type::UINT16:
      return NumericDays<std::uint16_t>(data);
    case arrow::Type::UINT32:
      return NumericDays<std::uint32_t>(data);
    case arrow::Type::INT32:
      return NumericDays<std::int32_t>(data);
    case arrow::Type::INT64:
      return NumericDays<std::int64_t>(data);
    default:
      return TextDays(data);
  }
}

}  // namespace vantora::csap_internal
