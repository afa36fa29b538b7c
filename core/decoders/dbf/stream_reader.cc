#include "core/decoders/dbf/stream_reader.h"

#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>

#include <algorithm>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dbf/reader_internal.h"

namespace vantora {

namespace {

constexpr std::size_t kFixedHeader = 32;

}  // namespace

DbfStreamReader::DbfStreamReader(DbfStreamOptions options, BatchSink sink)
    : options_(std::move(options)), sink_(std::move(sink)) {
  if (options_.pool == nullptr) options_.pool = arrow::default_memory_pool();
}

// Format notes: the header length H (u16 at offset 8) is known from the first 32
// bytes; the field descriptors end within those H bytes, and records follow them.
Status DbfStreamReader::take_header() {
  if (pending_.size() < kFixedHeader) return ok_status();
  const std::size_t length = pending_[8] | (std::size_t{pending_[9]} << 8);
  if (length >= kFixedHeader && pending_.size() < length) return ok_status();
  // A header length below 32 fails here as the whole reader fails it.
  VANTORA_ASSIGN_OR_RETURN(DbfHeader header, read_dbf_header(std::span(pending_).first(
                                                 std::max(length, kFixedHeader))));
  if (options_.check_header) VANTORA_RETURN_IF_ERROR(options_.check_header(header));
  if (options_.choose_fields) {
    VANTORA_ASSIGN_OR_RETURN(DbfFieldChoice choice, options_.choose_fields(header));
    options_.wanted = std::move(choice.wanted);
    options_.as_bytes = std::move(choice.as_bytes);
  }
  VANTORA_ASSIGN_OR_RETURN(filter_, RecordFilter::bind(options_.where, header.fields));
  const std::size_t width = header.record_length;
  batch_capacity_ = std::max<std::size_t>(1, options_.batch_bytes / width) * width;
  records_left_ = header.record_count;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(header.header_length));
  header_ = std::move(header);
  std::vector<std::uint8_t> records = std::move(pending_);
  pending_.clear();
  pending_.reserve(batch_capacity_);
  return push(records);
}

Status DbfStreamReader::emit() {
  const std::vector<std::string>* wanted = options_.wanted ? &*options_.wanted : nullptr;
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch,
                           dbf_internal::decode_records(*header_, pending_, wanted, options_.as_bytes,
                                                                        &filter_, options_.pool));
  pending_.clear();
  emitted_ = true;
  return sink_(std::move(batch));
}

Status DbfStreamReader::push(std::span<const std::uint8_t> bytes) {
  if (!header_) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return take_header();
  }
  const std::size_t width = header_->record_length;
  while (!bytes.empty() && records_left_ > 0) {
    // Records past the declared count (the end-of-file byte, say) are never taken.
    const std::uint64_t declared_bytes = records_left_ * width - pending_.size() % width;
    const std::size_t room = batch_capacity_ - pending_.size();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>({room, bytes.size(), declared_bytes}));
    const std::size_t whole_before = pending_.size() / width;
    pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    records_left_ -= pending_.size() / width - whole_before;
    if (pending_.size() == batch_capacity_) VANTORA_RETURN_IF_ERROR(emit());
  }
  return ok_status();
}

Status DbfStreamReader::finish() {
  if (finished_) return ok_status();
  finished_ = true;
  if (!header_) {
    // The image ended inside its header: the whole reader's failure for these bytes.
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> unused, read_dbf(pending_, options_.pool));
    (void)unused;
    return ok_status();
  }
  // A trailing partial record is ignored by decode_records, as the whole reader ignores it.
  if (!pending_.empty() || !emitted_) return emit();
  return ok_status();
}

}  // namespace vantora
