// A DATASUS `.dbc` file read as it downloads: each piece from the transport goes
// straight into the explode, each run of whole records into a raw batch, and each raw
// batch through the source's mapping, so decoding overlaps the download and memory
// stays at a few runs of records whatever the file's size.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arrow/record_batch.h>
#include <asio/awaitable.hpp>

#include "core/decoders/dbf/stream_reader.h"
#include "core/domain/error.h"
#include "core/infrastructure/transport/transport.h"

namespace vantora {

struct StreamedTable {
  std::vector<std::string> wanted;  // the raw fields decoded
  RecordConditions where;
  std::size_t batch_bytes = kDefaultBatchBytes;
  std::function<Status(const DbfHeader&)> check_header;
  std::function<Result<std::shared_ptr<arrow::RecordBatch>>(const arrow::RecordBatch&)> normalise;
};

// Completes once every batch has reached `sink`, or with the first failure of the
// download, the explode (a damaged or truncated container fails the whole call, also
// after batches have gone out), the reader, the mapping or the sink.
asio::awaitable<Status> stream_dbc(Transport& transport, std::string location, StreamedTable table,
                                   BatchSink sink);

}  // namespace vantora
