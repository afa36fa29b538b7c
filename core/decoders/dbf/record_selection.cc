/*
 * Filters a DBF image that arrives in pieces. Bytes build up in `kept_` until the header is
 * complete, and the conditions are then bound to its fields. Whole records are tested as they
 * come, and a record split across pushes is rebuilt in `partial_`. `finish` writes the kept count
 * into the header and appends the end-of-file byte. Call `push` any number of times, then `finish`
 * once, since it moves `kept_` out.
 */
#include "core/decoders/dbf/record_selection.h"

#include <algorithm>
#include <utility>

namespace vantora {

namespace {

constexpr std::size_t kFixedHeader = 32;
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::uint8_t kEndOfFile = 0x1A;

}  // namespace

MatchingRecords::MatchingRecords(RecordConditions conditions) : conditions_(std::move(conditions)) {}

// Format notes: the header length H (u16 at offset 8) is known from the first 32 bytes;
// the records follow the H bytes of the header.
Status MatchingRecords::take_header() {
  if (kept_.size() < kFixedHeader) return ok_status();
  // Header length is the little-endian u16 at bytes 8 and 9; example: 0x61, 0x01 gives 353.
  const std::size_t length = kept_[8] | (std::size_t{kept_[9]} << 8);
  if (length >= kFixedHeader && kept_.size() < length) return ok_status();
  // A header length below 32 fails here as the whole reader fails it.
  VANTORA_ASSIGN_OR_RETURN(DbfHeader header, read_dbf_header(std::span(kept_).first(std::max(length, kFixedHeader))));
  VANTORA_ASSIGN_OR_RETURN(filter_, RecordFilter::bind(conditions_, header.fields));
  // Bytes already received past the header are pushed again, as records, once `header_` is set.
  std::vector<std::uint8_t> records(kept_.begin() + header.header_length, kept_.end());
  kept_.resize(header.header_length);
  // Capping at the declared count drops whatever follows it, such as the end-of-file byte.
  records_left_ = header.record_count;
  header_ = std::move(header);
  return push(records);
}

Status MatchingRecords::push(std::span<const std::uint8_t> bytes) {
  if (!header_) {
    kept_.insert(kept_.end(), bytes.begin(), bytes.end());
    return take_header();
  }
  const std::size_t width = header_->record_length;
  const auto take = [&](const std::uint8_t* record) {
    --records_left_;
    // Each whole record uses up one declared slot, whether it is deleted, refused or kept; the
    // filter sees the bytes after the deletion flag.
    if (record[0] == kDbfDeletedFlag || !filter_.accepts(record + 1)) return;
    kept_.insert(kept_.end(), record, record + width);
    ++count_;
  };
  if (!partial_.empty() && records_left_ > 0) {
    // Completes a split record first. Example: width 10, 4 bytes held and 3 pushed leave 7 held
    // and return.
    const std::size_t missing = std::min(width - partial_.size(), bytes.size());
    partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(missing));
    bytes = bytes.subspan(missing);
    if (partial_.size() < width) return ok_status();
    take(partial_.data());
    partial_.clear();
  }
  while (records_left_ > 0 && bytes.size() >= width) {
    take(bytes.data());
    bytes = bytes.subspan(width);
  }
  // A tail shorter than one record is held for the next push; once the declared count is used up,
  // it is dropped.
  if (records_left_ > 0) partial_.assign(bytes.begin(), bytes.end());
  return ok_status();
}

Result<std::vector<std::uint8_t>> MatchingRecords::finish() {
  // An image that ended inside its header: the whole reader's failure for these bytes.
  if (!header_) {
    // Replays the header read on the bytes received, so its own error is returned; the generic
    // message covers any case where that read succeeds.
    VANTORA_ASSIGN_OR_RETURN(DbfHeader unused, read_dbf_header(kept_));
    (void)unused;
    return CoreError::tabular_decoding("Cabeçalho DBF incompleto");
  }
  for (std::size_t byte = 0; byte < 4; ++byte) {
    // Writes `count_` little-endian into the u32 record count at offset 4.
    kept_[kRecordCountOffset + byte] = static_cast<std::uint8_t>(count_ >> (8 * byte));
  }
  kept_.push_back(kEndOfFile);
  return std::move(kept_);
}

Result<std::vector<std::uint8_t>> keep_matching_records(std::span<const std::uint8_t> dbf,
                                                        const RecordConditions& conditions) {
  MatchingRecords selection(conditions);
  VANTORA_RETURN_IF_ERROR(selection.push(dbf));
  return selection.finish();
}

}  // namespace vantora
