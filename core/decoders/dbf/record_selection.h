// A DBF image cut down to the records that meet some conditions: the header as it was
// (with the new record count), then the live records the conditions accept, in order.
// Readers of the whole image then read only those records, whatever else they do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decoders/dbf/header.h"
#include "core/decoders/dbf/record_filter.h"
#include "core/domain/error.h"

namespace vantora {

// The selection made as the image arrives, piece by piece (from the streaming explode, say):
// only the header, one partial record and the records kept are ever held.
//
// Errors: those of read_dbf_header (an image that ends inside its header fails at
// finish()), and the validation error of record_filter.h for a condition on a field the
// table lacks. Deleted records, a trailing partial record and anything past the declared
// count are left out, as the readers leave them out.
class MatchingRecords {
 public:
  explicit MatchingRecords(RecordConditions conditions);

  Status push(std::span<const std::uint8_t> bytes);
  // The cut-down image.
  Result<std::vector<std::uint8_t>> finish();

 private:
  Status take_header();

  RecordConditions conditions_;
  std::optional<DbfHeader> header_;
  RecordFilter filter_;
  std::vector<std::uint8_t> kept_;     // the header while it arrives, then header and records kept
  std::vector<std::uint8_t> partial_;  // the start of a record not yet whole
  std::uint64_t records_left_ = 0;     // declared records not yet seen
  std::uint32_t count_ = 0;            // records kept
};

// The same over a whole image.
Result<std::vector<std::uint8_t>> keep_matching_records(std::span<const std::uint8_t> dbf,
                                                        const RecordConditions& conditions);

}  // namespace vantora
