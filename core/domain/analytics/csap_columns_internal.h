// Shared by the CSAP evaluation and enrichment: the column roles (each looked for under
// several names, in order; a column of an unaccepted type counts as absent) and raw
// readers of the columns found.
#pragma once

#include <arrow/array/data.h>
#include <arrow/buffer.h>
#include <arrow/util/bit_util.h>

#include <cstdint>
#include <string_view>

#include "core/domain/error.h"

namespace vantora::csap_internal {

inline constexpr std::string_view kNoDiagnosisColumn =
    "Nenhuma coluna de diagnóstico principal encontrada "
    "(esperado 'primary_diagnosis', 'main_diagnosis_icd10' ou 'DIAG_PRINC')";

enum class ColumnRole { kDiagnosis, kCost, kLengthOfStay };

// Index of the first field that has one of the role's names, tried in order, and an
// accepted type; -1 when there is none.
int find_role_column(const arrow::Schema& schema, ColumnRole role);

// The principal-diagnosis column, which both operations require.
Result<int> find_diagnosis_column(const arrow::Schema& schema);

// A batch whose columns disagree with its schema or its row count is refused with the
// columnar library's own description, before any value is read.
Status check_batch_shape(const arrow::RecordBatch& batch);

// Validity of one column, with its offset resolved once; no bitmap means no nulls.
class Validity {
 public:
  explicit Validity(const arrow::ArrayData& data)
      : bits_(data.MayHaveNulls() ? data.buffers[0]->data() : nullptr), offset_(data.offset) {}
  bool valid(std::int64_t row) const noexcept {
    return bits_ == nullptr || arrow::bit_util::GetBit(bits_, offset_ + row);
  }

 private:
  const std::uint8_t* bits_;
  std::int64_t offset_;
};

// UTF-8 column with 32-bit offsets, read straight from its buffers.
class TextColumn {
 public:
  explicit TextColumn(const arrow::ArrayData& data)
      : validity_(data),
        offsets_(data.GetValues<std::int32_t>(1)),
        chars_(data.buffers[2] ? reinterpret_cast<const char*>(data.buffers[2]->data()) : "") {}
  bool valid(std::int64_t row) const noexcept { return validity_.valid(row); }
  std::string_view at(std::int64_t row) const noexcept {
    const std::int32_t begin = offsets_[row];
    return {chars_ + begin, static_cast<std::size_t>(offsets_[row + 1] - begin)};
  }

 private:
  Validity validity_;
  const std::int32_t* offsets_;
  const char* chars_;
};

}  // namespace vantora::csap_internal
