#include "core/decoders/dcl/dbc_stream.h"

#include <algorithm>
#include <cstring>

#include "core/decoders/dcl/dbc_decompressor_internal.h"

namespace vantora {

using namespace dcl_internal;

namespace {

std::uint32_t u32_at(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

DbcStream::DbcStream(ImageSink sink) : sink_(std::move(sink)), cursor_(std::make_unique<ExplodeCursor>()) {}
DbcStream::~DbcStream() = default;
DbcStream::DbcStream(DbcStream&&) noexcept = default;
DbcStream& DbcStream::operator=(DbcStream&&) noexcept = default;

Status DbcStream::fail(CoreError error) {
  failure_ = error;
  return error;
}

// Format notes: the DBF header length H is the u16 at offset 8; the checksum
// follows the H header bytes, then the stream's literal mode and dictionary
// exponent. The image starts with header bytes 0..H-2 and the terminator 0x0D.
Status DbcStream::take_header() {
  if (pending_.size() < kMinimumInput) return ok_status();
  const std::size_t header = pending_[8] | (std::size_t{pending_[9]} << 8);
  if (header < kMinimumHeader) return fail(bad_header_size(header));
  if (pending_.size() < header + kChecksumSize + 2) return ok_status();
  const unsigned mode = pending_[header + kChecksumSize];
  const unsigned k = pending_[header + kChecksumSize + 1];
  if (mode > 1) return fail(bad_literal_mode(mode));
  if (k < 4 || k > 6) return fail(bad_dictionary(k));

  header_size_ = header;
  stored_checksum_ = u32_at(pending_.data() + header);
  declared_count_ = u32_at(pending_.data() + 4);
  declared_length_ = pending_[10] | (std::uint64_t{pending_[11]} << 8);
  declared_bytes_ = declared_count_ * declared_length_;
  cursor_->literal_mode = mode;
  cursor_->dictionary_bits = k;
  checksum_.update(std::span(pending_).first(header));

  std::vector<std::uint8_t> image(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(header));
  image[header - 1] = kHeaderTerminator;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(header + kChecksumSize + 2));
  phase_ = Phase::kBody;
  Status delivered = sink_(image);
  if (!delivered.ok()) return fail(std::move(delivered).error());
  return ok_status();
}

Status DbcStream::explode(std::span<const std::uint8_t> input, bool last) {
  const std::size_t fresh_from = used_;  // the history kept from earlier pieces ends here
  Result<std::size_t> consumed = explode_some(format_tables(), *cursor_, input, last, window_, &used_, checksum_);
  if (!consumed.ok()) return fail(std::move(consumed).error());
  // The tail the next token may need is kept; it is shorter than a token.
  std::vector<std::uint8_t> rest(input.begin() + static_cast<std::ptrdiff_t>(consumed.value()), input.end());
  pending_ = std::move(rest);

  std::span<const std::uint8_t> fresh(window_.data() + fresh_from, used_ - fresh_from);
  decoded_ += fresh.size();
  if (!fresh.empty()) {
    Status delivered = sink_(fresh);
    if (!delivered.ok()) return fail(std::move(delivered).error());
  }
  // Only the history stays behind the write position.
  const std::size_t keep = std::min<std::size_t>(used_, kExplodeHistory);
  std::memmove(window_.data(), window_.data() + (used_ - keep), keep);
  used_ = keep;
  if (cursor_->finished) {
    phase_ = Phase::kDone;
    pending_.clear();
  }
  return ok_status();
}

Status DbcStream::feed(std::span<const std::uint8_t> bytes) {
  if (failure_) return *failure_;
  total_in_ += bytes.size();
  if (phase_ == Phase::kDone) return ok_status();  // bytes after the end-of-stream code
  if (phase_ == Phase::kHeader) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    VANTORA_RETURN_IF_ERROR(take_header());
    if (phase_ != Phase::kBody) return ok_status();
    std::vector<std::uint8_t> body = std::move(pending_);
    pending_.clear();
    return explode(body, /*last=*/false);
  }
  if (pending_.empty()) return explode(bytes, /*last=*/false);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<std::uint8_t> body = std::move(pending_);
  pending_.clear();
  return explode(body, /*last=*/false);
}

Status DbcStream::finish() {
  if (failure_) return *failure_;
  if (phase_ == Phase::kHeader) {
    // The container ended inside its header: the whole explode's size checks, in its order.
    const std::size_t size = pending_.size();
    if (size < kMinimumInput) return fail(truncated_file(size));
    const std::size_t header = pending_[8] | (std::size_t{pending_[9]} << 8);
    if (size < header + kChecksumSize) return fail(header_past_end(header, size));
    return fail(empty_stream());
  }
  const std::uint64_t stream_size = total_in_ - header_size_ - kChecksumSize;
  if (declared_bytes_ > kDclMaxExpansion * (stream_size - 2)) {
    return fail(records_beyond_any_stream(declared_count_, declared_length_, stream_size));
  }
  if (phase_ == Phase::kBody) {
    std::vector<std::uint8_t> body = std::move(pending_);
    pending_.clear();
    VANTORA_RETURN_IF_ERROR(explode(body, /*last=*/true));
  }
  if (checksum_.value() != stored_checksum_) return fail(checksum_mismatch(stored_checksum_, checksum_.value()));
  if (declared_bytes_ > decoded_) return fail(records_beyond_stream(declared_count_, declared_length_, decoded_));
  phase_ = Phase::kDone;
  return ok_status();
}

}  // namespace vantora
