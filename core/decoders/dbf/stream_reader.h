// A DBF table read as it arrives: the image in pieces of any size, a record
// batch out for each run of whole records, so the table is never held whole.
//
// Contract: the batches, concatenated, equal read_dbf_fields over the whole image
// (read_dbf when every field is wanted), less the records `where` refuses; the
// values are typed and decoded exactly as reader.h describes. A batch holds the
// live records of about `batch_bytes` of record bytes (at least one record);
// records past the declared count (the end-of-file byte) and a trailing partial
// record are ignored, as the whole reader ignores them. A table without live
// records yields one empty batch, so a consumer always learns the schema.
// Memory: one batch's records and its columns, whatever the table's size.
//
// Errors: those of reader.h (an image that ends inside its header fails at
// finish() with the whole reader's message), and the validation error of
// record_filter.h for a condition on a field the table lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

namespace vantora {

// About 64 MB of records per batch: large enough that the per-batch cost vanishes,
// small enough that a few batches in flight stay well below a machine's memory.
inline constexpr std::size_t kDefaultBatchBytes = std::size_t{64} << 20;

// The fields decoded, when they can be chosen only once the header is known.
struct DbfFieldChoice {
  std::optional<std::vector<std::string>> wanted;  // every field when absent
  std::vector<std::string> as_bytes;               // read as binary whatever their type
};

struct DbfStreamOptions {
  std::size_t batch_bytes = kDefaultBatchBytes;
  std::optional<std::vector<std::string>> wanted;  // every field when absent
  std::vector<std::string> as_bytes;                // read as binary whatever their type
  RecordConditions where;
  arrow::MemoryPool* pool = nullptr;  // the default pool when null
  // Sees the header before any record is read; its failure ends the read.
  std::function<Status(const DbfHeader&)> check_header;
  // When given, sees the header next and its choice replaces `wanted` and `as_bytes`;
  // its failure ends the read.
  std::function<Result<DbfFieldChoice>(const DbfHeader&)> choose_fields;
};

using BatchSink = std::function<Status(std::shared_ptr<arrow::RecordBatch>)>;

class DbfStreamReader {
 public:
  DbfStreamReader(DbfStreamOptions options, BatchSink sink);

  // The next bytes of the DBF image.
  Status push(std::span<const std::uint8_t> bytes);
  // The image has ended: the last batch.
  Status finish();

 private:
  Status take_header();
  Status emit();

  DbfStreamOptions options_;
  BatchSink sink_;
  std::optional<DbfHeader> header_;
  RecordFilter filter_;
  std::vector<std::uint8_t> pending_;  // the header while it arrives, then the records of the next batch
  std::size_t batch_capacity_ = 0;     // record bytes per batch, whole records
  std::uint64_t records_left_ = 0;     // declared records not yet taken
  bool emitted_ = false;
  bool finished_ = false;
};

}  // namespace vantora
