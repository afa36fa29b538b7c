/*
 * Adds or replaces three CSAP columns on a record batch by writing their Arrow buffers directly.
 * enrich_csap validates the batch and locates the diagnosis column. build_columns then classifies
 * each row once into a byte-per-row group buffer and a membership bitmap, and lays out the group
 * names in a second pass. The new column data takes the place of same-named fields or is appended,
 * and the result is validated again.
 */
#include "core/domain/analytics/csap_enrichment.h"

#include <arrow/array/data.h>
#include <arrow/buffer.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/domain/analytics/csap.h"
#include "core/domain/analytics/csap_columns_internal.h"

namespace vantora {

namespace {

// A position here is the `which` given to enrichment_field and the slot in
// EnrichmentColumns::data, so all three must keep the same order.
constexpr std::array<std::string_view, 3> kEnrichmentNames = {"is_csap", "csap_group_id", "csap_group_name"};

std::shared_ptr<arrow::Field> enrichment_field(std::size_t which) {
  switch (which) {
    case 0:
      return arrow::field("is_csap", arrow::boolean(), /*nullable=*/false);
    case 1:
      return arrow::field("csap_group_id", arrow::uint8(), /*nullable=*/true);
    default:
      return arrow::field("csap_group_name", arrow::utf8(), /*nullable=*/true);
  }
}

// A failed allocation becomes an analytical-transform error. Padding is zeroed so the bytes past
// the requested size are defined.
Result<std::shared_ptr<arrow::Buffer>> allocate(std::int64_t bytes) {
  auto buffer = arrow::AllocateBuffer(bytes);
  if (!buffer.ok()) return CoreError::analytical_transform(buffer.status().ToString());
  (*buffer)->ZeroPadding();
  return std::shared_ptr<arrow::Buffer>(std::move(buffer).ValueUnsafe());
}

// The three new columns. The membership bitmap serves twice: as the values of is_csap
// and as the validity of the two nullable columns, which are null exactly on non-CSAP rows.
struct EnrichmentColumns {
  std::array<std::shared_ptr<arrow::ArrayData>, 3> data;
};

Result<EnrichmentColumns> build_columns(const csap_internal::TextColumn& diagnosis, std::int64_t rows) {
  // Index 0 stays 0, so adding name_length[group] for a non-CSAP row adds nothing and needs no
  // branch.
  std::array<std::int32_t, kCsapGroupCount + 1> name_length{};
  for (CsapGroupId g = 1; g <= kCsapGroupCount; ++g) {
    name_length[g] = static_cast<std::int32_t>(csap_group_name(g).size());
  }

  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> groups, allocate(rows));
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> membership,
                           allocate(arrow::bit_util::BytesForBits(rows)));
  std::uint8_t* group_out = groups->mutable_data();
  std::uint8_t* bits_out = membership->mutable_data();

  std::int64_t csap_rows = 0;
  std::int64_t name_bytes = 0;
  std::uint8_t byte = 0;
  // Bits are gathered in `byte` and stored every eighth row. For 10 rows, rows 0 to 7 fill
  // bits_out[0] at row 7, and rows 8 and 9 go into bits_out[1] after the loop.
  for (std::int64_t row = 0; row < rows; ++row) {
    const CsapGroupId group = diagnosis.valid(row) ? classify_cid10(diagnosis.at(row)) : kNotCsap;
    group_out[row] = group;
    name_bytes += name_length[group];
    const bool member = group != kNotCsap;
    csap_rows += member;
    byte |= static_cast<std::uint8_t>(member) << (row & 7);
    if ((row & 7) == 7) {
      bits_out[row >> 3] = byte;
      byte = 0;
    }
  }
  if ((rows & 7) != 0) bits_out[rows >> 3] = byte;

  // Same limit, same words as the library's own string builder.
  constexpr std::int64_t kMaxTextBytes = std::numeric_limits<std::int32_t>::max() - 1;
  // The total is checked in 64 bits before any 32-bit offset is written, so `position` below
  // cannot overflow.
  if (name_bytes > kMaxTextBytes) {
    return CoreError::analytical_transform("Capacity error: array cannot contain more than " +
                                           std::to_string(kMaxTextBytes) + " bytes, have " +
                                           std::to_string(name_bytes));
  }
  // There are rows + 1 offsets. For example, groups 3, 0, 7 give offsets 0, 6, 6, 10, and the
  // empty span marks the null row.
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> offsets,
                           allocate((rows + 1) * static_cast<std::int64_t>(sizeof(std::int32_t))));
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> names, allocate(name_bytes));
  auto* offset_out = reinterpret_cast<std::int32_t*>(offsets->mutable_data());
  char* name_out = reinterpret_cast<char*>(names->mutable_data());
  std::int32_t position = 0;
  offset_out[0] = 0;
  for (std::int64_t row = 0; row < rows; ++row) {
    const CsapGroupId group = group_out[row];
    if (group != kNotCsap) {
      const std::string_view name = csap_group_name(group);
      std::memcpy(name_out + position, name.data(), name.size());
      position += name_length[group];
    }
    offset_out[row + 1] = position;
  }

  // This equals the number of zero bits in membership, the bitmap that is the validity of both
  // nullable columns.
  const std::int64_t nulls = rows - csap_rows;
  EnrichmentColumns out;
  // There is no validity buffer and the null count is 0, so every row is either true or false.
  out.data[0] = arrow::ArrayData::Make(arrow::boolean(), rows, {nullptr, membership}, 0);
  out.data[1] = arrow::ArrayData::Make(arrow::uint8(), rows, {membership, groups}, nulls);
  out.data[2] = arrow::ArrayData::Make(arrow::utf8(), rows, {membership, offsets, names}, nulls);
  return out;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> enrich_csap(const std::shared_ptr<arrow::RecordBatch>& batch) {
  // Validation comes first so the raw TextColumn reads below index consistent offsets.
  VANTORA_RETURN_IF_ERROR(csap_internal::check_batch_shape(*batch));
  const arrow::Schema& schema = *batch->schema();
  VANTORA_ASSIGN_OR_RETURN(const int diagnosis_index, csap_internal::find_diagnosis_column(schema));
  const csap_internal::TextColumn diagnosis(*batch->column_data(diagnosis_index));
  VANTORA_ASSIGN_OR_RETURN(EnrichmentColumns columns, build_columns(diagnosis, batch->num_rows()));

  // These are copies of the pointer vectors, so the input batch and its schema stay unchanged.
  arrow::FieldVector fields = schema.fields();
  std::vector<std::shared_ptr<arrow::ArrayData>> data = batch->column_data();
  std::array<bool, 3> placed{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (std::size_t which = 0; which < kEnrichmentNames.size(); ++which) {
      // Each field with a matching name is replaced and keeps its position. Duplicate names all
      // receive the same new column.
      if (fields[i]->name() == kEnrichmentNames[which]) {
        fields[i] = enrichment_field(which);
        data[i] = columns.data[which];
        placed[which] = true;
      }
    }
  }
  // Only names not already present are appended, in kEnrichmentNames order.
  for (std::size_t which = 0; which < kEnrichmentNames.size(); ++which) {
    if (placed[which]) continue;
    fields.push_back(enrichment_field(which));
    data.push_back(columns.data[which]);
  }

  auto enriched = arrow::RecordBatch::Make(arrow::schema(std::move(fields), schema.metadata()),
                                           batch->num_rows(), std::move(data));
  VANTORA_RETURN_IF_ERROR(csap_internal::check_batch_shape(*enriched));
  return enriched;
}

Result<std::shared_ptr<arrow::RecordBatch>> csap_enrichment_step(const std::shared_ptr<arrow::RecordBatch>& batch) {
  // Without that exact field name the same pointer is returned, so such a batch never reaches the
  // missing-diagnosis error.
  if (batch->schema()->GetAllFieldIndices(kMainDiagnosisField).empty()) return batch;
  return enrich_csap(batch);
}

}  // namespace vantora
