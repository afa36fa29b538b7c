// A DBF image cut down to the records that meet some conditions: the header as it was
// (with the new record count), then the live records the conditions accept, in order.
// Readers of the whole image then read only those records, whatever else they do.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/decoders/dbf/record_filter.h"
#include "core/domain/error.h"

namespace vantora {

// Errors: those of read_dbf_header, and the validation error of record_filter.h for a
// condition on a field the table lacks. Deleted records, a trailing partial record and
// anything past the declared count are left out, as the readers leave them out.
Result<std::vector<std::uint8_t>> keep_matching_records(std::span<const std::uint8_t> dbf,
                                                        const RecordConditions& conditions);

}  // namespace vantora
