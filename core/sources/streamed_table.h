// A DATASUS table read as its bytes arrive: each piece goes straight into the explode
// (for a `.dbc`) or the DBF reader, each run of whole records into a raw batch, and each
// raw batch through the source's mapping, so decoding overlaps the download and memory
// stays at a few runs of records whatever the file's size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <arrow/record_batch.h>
#include <asio/awaitable.hpp>

#include "core/decoders/dbf/stream_reader.h"
#include "core/decoders/dcl/dbc_stream.h"
#include "core/domain/error.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

struct StreamedTable {
  // Sees the header before any record: refuses another dataset's table and chooses the
  // fields decoded.
  std::function<Result<DbfFieldChoice>(const DbfHeader&)> choose_fields;
  RecordConditions where;
  std::size_t batch_bytes = kDefaultBatchBytes;
  // One run of raw records in, its rows out; `first_row` counts the rows of the runs
  // before it.
  std::function<Result<std::shared_ptr<arrow::RecordBatch>>(const std::shared_ptr<arrow::RecordBatch>&,
                                                             std::int64_t first_row)>
      normalise;
};

// The reader of one table: push() its bytes in order, then finish(). A failure of the
// explode, the reader, the mapping or the sink ends the read; a damaged or truncated
// container fails at finish(), after batches may have gone out.
class StreamedTableReader {
 public:
  // `compressed`: the bytes are a `.dbc` container, else a DBF image.
  StreamedTableReader(StreamedTable table, bool compressed, BatchSink sink);
  StreamedTableReader(const StreamedTableReader&) = delete;
  StreamedTableReader& operator=(const StreamedTableReader&) = delete;

  Status push(std::span<const std::uint8_t> bytes);
  Status finish();

 private:
  Status take_run(std::shared_ptr<arrow::RecordBatch> raw);

  StreamedTable table_;
  BatchSink sink_;
  std::int64_t rows_ = 0;
  DbfStreamReader reader_;
  std::optional<DbcStream> explode_;
};

// Downloads `location` into a StreamedTableReader; completes once every batch has
// reached `sink`, or with the first failure. A failure of the transport keeps its error
// and cause.
asio::awaitable<Status> stream_location(Transport& transport, std::string location, bool compressed,
                                        StreamedTable table, BatchSink sink);

}  // namespace vantora
