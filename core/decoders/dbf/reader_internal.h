// Private to the dbf decoder: the record decoding of reader.h over a run of
// whole records whose header was read apart, as the streaming reader hands them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/decoders/dbf/header.h"
#include "core/decoders/dbf/record_filter.h"
#include "core/domain/error.h"

namespace arrow {
class MemoryPool;
class RecordBatch;
}  // namespace arrow

namespace vantora::dbf_internal {

// Every whole record in `records` (header.record_length bytes each) as one batch,
// typed as read_dbf types them (the fields in `as_bytes` as binary); only the fields
// in `wanted` when given, only the records `filter` accepts when given. Errors as
// reader.h lists them.
Result<std::shared_ptr<arrow::RecordBatch>> decode_records(const DbfHeader& header,
                                                           std::span<const std::uint8_t> records,
                                                           const std::vector<std::string>* wanted,
                                                           std::span<const std::string> as_bytes,
                                                           const RecordFilter* filter, arrow::MemoryPool* pool);

}  // namespace vantora::dbf_internal
