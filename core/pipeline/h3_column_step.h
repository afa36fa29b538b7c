// The H3 column step: appends to a batch the H3 cell of each row's coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <arrow/record_batch.h>

#include "core/domain/error.h"

namespace vantora {

// The batch with one more column, last, named "h3_res{resolution}": unsigned 64-bit and
// nullable, holding the cell of (latitude, longitude) in degrees at `resolution`, or null
// where either coordinate is null or the cell cannot be computed (non-finite coordinate,
// resolution above 15). An existing column of that name stays; the new one is added
// anyway. The first field with each exact name is used. Validation errors:
//   "Coluna '{name}' não encontrada"             a coordinate column is missing
//   "Coluna '{name}' deve ser do tipo Float64"   it is not a 64-bit float column
//   "Falha ao gerar RecordBatch com coluna H3: {cause}"
Result<std::shared_ptr<arrow::RecordBatch>> h3_column_step(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                           std::string_view latitude_column,
                                                           std::string_view longitude_column,
                                                           std::uint8_t resolution);

}  // namespace vantora
