#include "core/decoders/dbf/reader.h"

#include <arrow/array.h>
#include <arrow/array/builder_binary.h>
#include <arrow/buffer.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/status.h>
#include <arrow/type.h>
#include <arrow/util/macros.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/decoders/dbf/reader_internal.h"
#include "core/decoders/dbf/value_parsing.h"

namespace vantora {

namespace {

CoreError batch_failure(const arrow::Status& status) {
  return CoreError::tabular_decoding("Falha na criação do RecordBatch Apache Arrow a partir do DBF: " +
                                     status.ToString());
}

// Records are decoded a block at a time, column after column within the block:
// the block stays in cache while each column runs its own tight loop.
constexpr std::size_t kBlockBytes = 128 * 1024;
constexpr std::size_t kMinBlockRecords = 16;
constexpr std::size_t kMaxBlockRecords = 4096;

// The live records of one block: pointers to the byte after each deletion flag.
struct Block {
  const std::uint8_t* const* rows;
  std::size_t count;
  std::int64_t first_row;
  std::size_t index;        // blocks are numbered from 0, in record order
  // Whether whole records were swept for bytes above 0x7F (only while measuring, and
  // only when text fields fill most of the record), and none was found.
  bool swept;
  bool ascii;
  const std::uint8_t* end;  // end of the input
};

// Validity bitmap written row by row; dropped at the end when nothing is null.
class Validity {
 public:
  arrow::Status init(std::int64_t rows, arrow::MemoryPool* pool) {
    ARROW_ASSIGN_OR_RAISE(buffer_, arrow::AllocateEmptyBitmap(rows, pool));
    bits_ = buffer_->mutable_data();
    return arrow::Status::OK();
  }
  void set(std::int64_t row, bool valid) {
    bits_[row >> 3] |= static_cast<std::uint8_t>(static_cast<unsigned>(valid) << (row & 7));
    nulls_ += !valid;
  }
  std::int64_t null_count() const { return nulls_; }
  std::shared_ptr<arrow::Buffer> release() { return nulls_ == 0 ? nullptr : std::move(buffer_); }

 private:
  std::shared_ptr<arrow::Buffer> buffer_;
  std::uint8_t* bits_ = nullptr;
  std::int64_t nulls_ = 0;
};

class ColumnWriter {
 public:
  ColumnWriter(const DbfField& field, std::int64_t rows) : offset_(field.offset), length_(field.length), rows_(rows) {}
  virtual ~ColumnWriter() = default;
  // Text columns size their character data from a first pass over the records.
  virtual bool measures() const { return false; }
  virtual void measure(const Block&) {}
  virtual arrow::Status init(arrow::MemoryPool* pool) = 0;
  virtual arrow::Status append(const Block& block) = 0;
  virtual arrow::Result<std::shared_ptr<arrow::Array>> finish() = 0;

 protected:
  std::uint32_t offset_;
  std::uint32_t length_;
  std::int64_t rows_;
};

// int64, float64 and date32 columns: values written in place, nulls as zero.
template <typename Value, typename ArrowType, bool (*Parse)(const std::uint8_t*, std::size_t, Value*) noexcept>
class FixedWidthWriter final : public ColumnWriter {
 public:
  using ColumnWriter::ColumnWriter;

  arrow::Status init(arrow::MemoryPool* pool) override {
    ARROW_ASSIGN_OR_RAISE(values_, arrow::AllocateBuffer(rows_ * static_cast<std::int64_t>(sizeof(Value)), pool));
    out_ = reinterpret_cast<Value*>(values_->mutable_data());
    return validity_.init(rows_, pool);
  }

  arrow::Status append(const Block& block) override {
    std::int64_t row = block.first_row;
    for (std::size_t j = 0; j < block.count; ++j, ++row) {
      Value value{};
      bool valid = Parse(block.rows[j] + offset_, length_, &value);
      out_[row] = valid ? value : Value{};
      validity_.set(row, valid);
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> finish() override {
    std::int64_t nulls = validity_.null_count();
    auto data = arrow::ArrayData::Make(arrow::TypeTraits<ArrowType>::type_singleton(), rows_,
                                       {validity_.release(), std::move(values_)}, nulls);
    return arrow::MakeArray(data);
  }

 private:
  std::shared_ptr<arrow::Buffer> values_;
  Value* out_ = nullptr;
  Validity validity_;
};

using IntegerWriter = FixedWidthWriter<std::int64_t, arrow::Int64Type, dbf_values::parse_integer>;
using RealWriter = FixedWidthWriter<double, arrow::DoubleType, dbf_values::parse_real>;
using DateWriter = FixedWidthWriter<std::int32_t, arrow::Date32Type, dbf_values::parse_date>;

class LogicalWriter final : public ColumnWriter {
 public:
  using ColumnWriter::ColumnWriter;

  arrow::Status init(arrow::MemoryPool* pool) override {
    ARROW_ASSIGN_OR_RAISE(values_, arrow::AllocateEmptyBitmap(rows_, pool));
    bits_ = values_->mutable_data();
    return validity_.init(rows_, pool);
  }

  arrow::Status append(const Block& block) override {
    std::int64_t row = block.first_row;
    for (std::size_t j = 0; j < block.count; ++j, ++row) {
      dbf_values::Logical value = dbf_values::parse_logical(block.rows[j] + offset_, length_);
      bool is_true = value == dbf_values::Logical::kTrue;
      bits_[row >> 3] |= static_cast<std::uint8_t>(static_cast<unsigned>(is_true) << (row & 7));
      validity_.set(row, value != dbf_values::Logical::kNull);
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> finish() override {
    std::int64_t nulls = validity_.null_count();
    auto data = arrow::ArrayData::Make(arrow::boolean(), rows_, {validity_.release(), std::move(values_)}, nulls);
    return arrow::MakeArray(data);
  }

 private:
  std::shared_ptr<arrow::Buffer> values_;
  std::uint8_t* bits_ = nullptr;
  Validity validity_;
};

// utf8 columns: offsets, validity and character data written directly. A first
// pass sums the values' decoded lengths after trimming, so the data buffer is
// allocated once, at its final size or a little above it (white space that only
// decoding reveals is trimmed later), and shrunk to its use at the end.
class TextWriter final : public ColumnWriter {
 public:
  TextWriter(const DbfField& field, std::int64_t rows, const TextDecoding& text)
      : ColumnWriter(field, rows), text_(text) {
    // White space at the end of a value, byte by byte: the code page's own, or
    // ASCII only while a value may still turn out to be UTF-8.
    for (int b = 0; b < 256; ++b) {
      trailing_space_[b] = text.names_code_page() ? text.table().white_space[b]
                                                  : is_ascii_white_space(static_cast<std::uint8_t>(b));
    }
  }

  bool measures() const override { return true; }

  void measure(const Block& block) override {
    // Whether this field holds only ASCII in the whole block: then the append pass
    // copies its values without looking at them again.
    const bool ascii = block.swept ? block.ascii : field_is_ascii(block);
    ascii_blocks_.push_back(ascii);
    std::int64_t total = 0;
    for (std::size_t j = 0; j < block.count; ++j) {
      const std::uint8_t* value = block.rows[j] + offset_;
      std::size_t size = length_;
      while (size > 0 && trailing_space_[value[size - 1]]) --size;
      if (!ascii && !is_ascii(value, size)) size = decoded_size(value, size);
      total += static_cast<std::int64_t>(size);
    }
    measured_ += total;
  }

  arrow::Status init(arrow::MemoryPool* pool) override {
    ARROW_ASSIGN_OR_RAISE(offsets_, arrow::AllocateBuffer((rows_ + 1) * static_cast<std::int64_t>(sizeof(std::int32_t)), pool));
    offsets_out_ = reinterpret_cast<std::int32_t*>(offsets_->mutable_data());
    offsets_out_[0] = 0;
    std::int64_t reserve = std::min<std::int64_t>(measured_, kMaxData);
    ARROW_ASSIGN_OR_RAISE(data_, arrow::AllocateResizableBuffer(0, pool));
    ARROW_RETURN_NOT_OK(data_->Reserve(reserve + kSlack));
    capacity_ = reserve;
    out_ = data_->mutable_data();
    return validity_.init(rows_, pool);
  }

  arrow::Status append(const Block& block) override {
    const bool ascii = ascii_blocks_[block.index];
    std::int64_t row = block.first_row;
    for (std::size_t j = 0; j < block.count; ++j, ++row) {
      const std::uint8_t* value = block.rows[j] + offset_;
      std::size_t size = length_;
      while (size > 0 && trailing_space_[value[size - 1]]) --size;
      bool valid = size > 0;
      if (valid) {
        if (ascii || is_ascii(value, size)) {
          if (ARROW_PREDICT_FALSE(used_ + static_cast<std::int64_t>(size) > capacity_)) {
            ARROW_RETURN_NOT_OK(grow(used_ + static_cast<std::int64_t>(size)));
          }
          // Short values go as one fixed 16-byte copy; the bytes past the value
          // are overwritten by the next one or zeroed as padding at the end.
          if (size <= kShortCopy && value + kShortCopy <= block.end) {
            std::memcpy(out_ + used_, value, kShortCopy);
          } else {
            std::memcpy(out_ + used_, value, size);
          }
          used_ += static_cast<std::int64_t>(size);
        } else {
          ARROW_ASSIGN_OR_RAISE(valid, append_non_ascii(value, size));
        }
      }
      offsets_out_[row + 1] = static_cast<std::int32_t>(used_);
      validity_.set(row, valid);
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> finish() override {
    ARROW_RETURN_NOT_OK(data_->Resize(used_, /*shrink_to_fit=*/true));
    data_->ZeroPadding();
    std::int64_t nulls = validity_.null_count();
    auto data = arrow::ArrayData::Make(arrow::utf8(), rows_,
                                       {validity_.release(), std::move(offsets_), std::move(data_)}, nulls);
    return arrow::MakeArray(data);
  }

 private:
  // Offsets are 32-bit: a column holds at most this many bytes of text.
  static constexpr std::int64_t kMaxData = std::numeric_limits<std::int32_t>::max();
  static constexpr std::size_t kShortCopy = 16;
  // Room past the capacity: decode_with_table stores four bytes per character,
  // short values are copied 16 bytes at a time.
  static constexpr std::int64_t kSlack = kShortCopy;

  arrow::Status grow(std::int64_t needed) {
    if (needed > kMaxData) {
      return arrow::Status::CapacityError("array cannot contain more than ", kMaxData, " bytes, have ", needed);
    }
    std::int64_t target = std::min(kMaxData, std::max(needed, capacity_ + capacity_ / 2));
    ARROW_RETURN_NOT_OK(data_->Reserve(target + kSlack));
    capacity_ = target;
    out_ = data_->mutable_data();
    return arrow::Status::OK();
  }

  arrow::Status decode_bytes(const CodePageTable& table, const std::uint8_t* value, std::size_t size) {
    std::int64_t needed = used_ + static_cast<std::int64_t>(table_size(table, value, size));
    if (needed > capacity_) ARROW_RETURN_NOT_OK(grow(needed));
    used_ += static_cast<std::int64_t>(decode_with_table(table, value, size, out_ + used_));
    return arrow::Status::OK();
  }

  bool field_is_ascii(const Block& block) const {
    std::uint8_t any_bits = 0;
    for (std::size_t j = 0; j < block.count; ++j) {
      const std::uint8_t* value = block.rows[j] + offset_;
      for (std::uint32_t i = 0; i < length_; ++i) any_bits |= value[i];
    }
    return any_bits < 0x80;
  }

  static std::size_t table_size(const CodePageTable& table, const std::uint8_t* value, std::size_t size) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < size; ++i) total += table.utf8[value[i]] >> 24;
    return total;
  }

  // Bytes a non-ASCII value takes once decoded (before trimming what only decoding reveals).
  std::size_t decoded_size(const std::uint8_t* value, std::size_t size) const {
    if (!text_.names_code_page() && is_valid_utf8(value, size)) return size;
    return table_size(text_.table(), value, size);
  }

  // A value with bytes above 0x7F, already stripped of trailing code-page (or
  // ASCII) white space. Returns whether a non-null value was appended.
  arrow::Result<bool> append_non_ascii(const std::uint8_t* value, std::size_t size) {
    if (text_.names_code_page()) {
      ARROW_RETURN_NOT_OK(decode_bytes(text_.table(), value, size));
      return true;
    }
    if (is_valid_utf8(value, size)) {
      size = utf8_trim_end(value, size);
      if (size == 0) return false;
      if (used_ + static_cast<std::int64_t>(size) > capacity_) ARROW_RETURN_NOT_OK(grow(used_ + static_cast<std::int64_t>(size)));
      std::memcpy(out_ + used_, value, size);
      used_ += static_cast<std::int64_t>(size);
      return true;
    }
    const CodePageTable& fallback = windows_1252_table();
    while (size > 0 && fallback.white_space[value[size - 1]]) --size;
    if (size == 0) return false;
    ARROW_RETURN_NOT_OK(decode_bytes(fallback, value, size));
    return true;
  }

  TextDecoding text_;
  bool trailing_space_[256];
  std::shared_ptr<arrow::Buffer> offsets_;
  std::int32_t* offsets_out_ = nullptr;
  std::shared_ptr<arrow::ResizableBuffer> data_;
  std::uint8_t* out_ = nullptr;
  std::int64_t used_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t measured_ = 0;
  std::vector<bool> ascii_blocks_;  // by block index, from the measuring pass
  Validity validity_;
};

// binary columns: a field's bytes exactly as stored, never through a code page, for
// fields whose bytes are not text in any code page. A field of spaces only is null.
class BytesWriter final : public ColumnWriter {
 public:
  using ColumnWriter::ColumnWriter;

  arrow::Status init(arrow::MemoryPool* pool) override {
    builder_ = std::make_unique<arrow::BinaryBuilder>(pool);
    ARROW_RETURN_NOT_OK(builder_->Reserve(rows_));
    return builder_->ReserveData(rows_ * static_cast<std::int64_t>(length_));
  }

  arrow::Status append(const Block& block) override {
    for (std::size_t j = 0; j < block.count; ++j) {
      const std::uint8_t* value = block.rows[j] + offset_;
      const bool blank = std::all_of(value, value + length_, [](std::uint8_t b) { return b == 0x20; });
      if (blank) {
        builder_->UnsafeAppendNull();
      } else {
        builder_->UnsafeAppend(value, static_cast<std::int32_t>(length_));
      }
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> finish() override { return builder_->Finish(); }

 private:
  std::unique_ptr<arrow::BinaryBuilder> builder_;
};

// Every field lies within its record (read_dbf_header refuses the rest).
std::unique_ptr<ColumnWriter> make_writer(const DbfField& field, std::int64_t rows, const DbfHeader& header) {
  switch (field.kind) {
    case DbfKind::kNumeric:
      if (field.decimals == 0) return std::make_unique<IntegerWriter>(field, rows);
      return std::make_unique<RealWriter>(field, rows);
    case DbfKind::kFloat: return std::make_unique<RealWriter>(field, rows);
    case DbfKind::kDate: return std::make_unique<DateWriter>(field, rows);
    case DbfKind::kLogical: return std::make_unique<LogicalWriter>(field, rows);
    case DbfKind::kText: break;
  }
  return std::make_unique<TextWriter>(field, rows, header.text);
}

// Fields a caller wants as columns; all of them when no names are given.
struct FieldSelection {
  bool all = true;
  std::span<const std::string> names;
  std::span<const std::string> as_bytes;  // read as binary whatever their type

  bool wants(const DbfField& field) const {
    return all || std::find(names.begin(), names.end(), field.name) != names.end();
  }
};

// The records laid out in `area` (whole ones only, at most the declared count),
// under `header`, as one batch of the selected fields; `filter`, when given,
// drops records on their raw bytes before anything of them is decoded.
Result<std::shared_ptr<arrow::RecordBatch>> decode_area(DbfHeader header, std::span<const std::uint8_t> area,
                                                        std::uint64_t declared, arrow::MemoryPool* pool,
                                                        FieldSelection selection, const RecordFilter* filter) {
  if (header.fields.empty()) {
    // A table without a field descriptor is malformed, whichever fields are wanted.
    return batch_failure(arrow::Status::Invalid("must either specify a row count or at least one column"));
  }
  std::erase_if(header.fields, [&](const DbfField& field) { return !selection.wants(field); });
  const std::uint8_t* records = area.data();
  const std::size_t width = header.record_length;
  // Only complete records are read, so a huge declared count allocates nothing extra.
  const std::uint64_t complete = area.size() / width;
  const std::uint64_t scanned = std::min<std::uint64_t>(declared, complete);
  const bool filtered = filter != nullptr && !filter->empty();
  auto keeps = [&](const std::uint8_t* record) {
    return record[0] != kDbfDeletedFlag && (!filtered || filter->accepts(record + 1));
  };

  std::int64_t live = 0;
  for (std::uint64_t i = 0; i < scanned; ++i) live += keeps(records + i * width);

  std::vector<std::unique_ptr<ColumnWriter>> writers;
  writers.reserve(header.fields.size());
  std::vector<ColumnWriter*> measuring;
  std::size_t text_bytes = 0;
  for (const DbfField& field : header.fields) {
    const bool bytes = std::find(selection.as_bytes.begin(), selection.as_bytes.end(), field.name) !=
                       selection.as_bytes.end();
    writers.push_back(bytes ? std::make_unique<BytesWriter>(field, live) : make_writer(field, live, header));
    if (writers.back()->measures()) {
      measuring.push_back(writers.back().get());
      text_bytes += field.length;
    }
  }
  // When text fills most of the record, one sweep over whole records finds the ASCII
  // blocks faster than a look at each text field; otherwise each field looks at its own bytes.
  const bool sweep_records = 2 * text_bytes >= width;

  const std::size_t block_records = std::clamp(kBlockBytes / width, kMinBlockRecords, kMaxBlockRecords);
  std::vector<const std::uint8_t*> rows(block_records);
  // Calls visit(block) for each block of live records, in order.
  auto for_each_block = [&](bool measuring_pass, auto&& visit) -> arrow::Status {
    std::int64_t row = 0;
    std::size_t index = 0;
    for (std::uint64_t first = 0; first < scanned; first += block_records, ++index) {
      const std::uint64_t end = std::min<std::uint64_t>(first + block_records, scanned);
      std::size_t count = 0;
      for (std::uint64_t i = first; i < end; ++i) {
        const std::uint8_t* record = records + i * width;
        rows[count] = record + 1;
        count += keeps(record);
      }
      const bool swept = measuring_pass && sweep_records;
      // Every record of the block is swept, kept or not: a wider look only finds more bytes above 0x7F.
      const bool ascii = swept && is_ascii(records + first * width, (end - first) * width);
      Block block{rows.data(), count, row, index, swept, ascii, area.data() + area.size()};
      ARROW_RETURN_NOT_OK(visit(block));
      row += static_cast<std::int64_t>(count);
    }
    return arrow::Status::OK();
  };

  if (!measuring.empty()) {
    (void)for_each_block(/*measuring_pass=*/true, [&](const Block& block) {
      for (ColumnWriter* writer : measuring) writer->measure(block);
      return arrow::Status::OK();
    });
  }
  for (auto& writer : writers) {
    arrow::Status status = writer->init(pool);
    if (!status.ok()) return batch_failure(status);
  }
  arrow::Status appended = for_each_block(/*measuring_pass=*/false, [&](const Block& block) {
    for (auto& writer : writers) ARROW_RETURN_NOT_OK(writer->append(block));
    return arrow::Status::OK();
  });
  if (!appended.ok()) return batch_failure(appended);

  std::vector<std::shared_ptr<arrow::Array>> columns;
  columns.reserve(writers.size());
  for (auto& writer : writers) {
    auto column = writer->finish();
    if (!column.ok()) return batch_failure(column.status());
    columns.push_back(std::move(column).ValueUnsafe());
    writer.reset();
  }
  std::vector<std::shared_ptr<arrow::Field>> fields = dbf_schema(header.fields)->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = fields[i]->WithType(columns[i]->type());
  auto batch = arrow::RecordBatch::Make(arrow::schema(std::move(fields)), live, std::move(columns));
  arrow::Status valid = batch->Validate();
  if (!valid.ok()) return batch_failure(valid);
  return batch;
}

Result<std::shared_ptr<arrow::RecordBatch>> decode(std::span<const std::uint8_t> dbf, arrow::MemoryPool* pool,
                                                   FieldSelection selection) {
  VANTORA_ASSIGN_OR_RETURN(DbfHeader header, read_dbf_header(dbf));
  const std::uint32_t declared = header.record_count;
  const std::span<const std::uint8_t> area = dbf.subspan(header.header_length);
  return decode_area(std::move(header), area, declared, pool, selection, nullptr);
}

template <typename Decode>
Result<std::shared_ptr<arrow::RecordBatch>> guarded(Decode&& decode_call) {
  try {
    return decode_call();
  } catch (const std::bad_alloc&) {
    return batch_failure(arrow::Status::OutOfMemory("allocation failed while decoding the DBF table"));
  } catch (const std::exception& error) {
    return batch_failure(arrow::Status::UnknownError(error.what()));
  }
}

Result<std::shared_ptr<arrow::RecordBatch>> decode_guarded(std::span<const std::uint8_t> dbf,
                                                           arrow::MemoryPool* pool, FieldSelection selection) {
  return guarded([&] { return decode(dbf, pool, selection); });
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf(std::span<const std::uint8_t> dbf) {
  return read_dbf(dbf, arrow::default_memory_pool());
}

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf(std::span<const std::uint8_t> dbf, arrow::MemoryPool* pool) {
  return decode_guarded(dbf, pool, FieldSelection{});
}

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted) {
  return read_dbf_fields(dbf, wanted, arrow::default_memory_pool());
}

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted,
                                                            arrow::MemoryPool* pool) {
  return decode_guarded(dbf, pool, FieldSelection{.all = false, .names = wanted});
}

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted,
                                                            std::span<const std::string> as_bytes,
                                                            arrow::MemoryPool* pool) {
  return decode_guarded(dbf, pool, FieldSelection{.all = false, .names = wanted, .as_bytes = as_bytes});
}

namespace dbf_internal {

Result<std::shared_ptr<arrow::RecordBatch>> decode_records(const DbfHeader& header,
                                                           std::span<const std::uint8_t> records,
                                                           const std::vector<std::string>* wanted,
                                                           std::span<const std::string> as_bytes,
                                                           const RecordFilter* filter, arrow::MemoryPool* pool) {
  FieldSelection selection{.as_bytes = as_bytes};
  if (wanted != nullptr) selection = FieldSelection{.all = false, .names = *wanted, .as_bytes = as_bytes};
  return guarded([&] {
    return decode_area(header, records, records.size() / header.record_length, pool, selection, filter);
  });
}

}  // namespace dbf_internal

}  // namespace vantora
