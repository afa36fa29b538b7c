// libFuzzer harness of the streaming DBF reader and of the record selection: a table
// fed in pieces, read in runs of records, must join into exactly the batch the whole
// reader gives (or fail as it fails); and the table cut down to the records a condition
// accepts, whole or piece by piece, must read as a table of no more records.
//   build-sanitize/tests/fuzz/fuzz_dbf_stream -max_total_time=30 corpus tests/fuzz/seeds/dbf_read
#include <arrow/record_batch.h>
#include <arrow/table.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dbf/record_selection.h"
#include "core/decoders/dbf/stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the piece size, the second the record bytes of a run.
  const std::size_t piece = data[0] == 0 ? 4096 : data[0];
  const std::size_t batch_bytes = std::size_t{data[1]} * 7 + 1;
  const std::span<const std::uint8_t> input(data + 2, size - 2);
  const auto whole = vantora::read_dbf(input);

  arrow::RecordBatchVector runs;
  vantora::DbfStreamReader reader(vantora::DbfStreamOptions{.batch_bytes = batch_bytes},
                                  [&](std::shared_ptr<arrow::RecordBatch> run) {
                                    runs.push_back(std::move(run));
                                    return vantora::ok_status();
                                  });
  vantora::Status streamed = vantora::ok_status();
  for (std::size_t at = 0; at < input.size() && streamed.ok(); at += piece) {
    streamed = reader.push(input.subspan(at, std::min(piece, input.size() - at)));
  }
  if (streamed.ok()) streamed = reader.finish();
  if (whole.ok() != streamed.ok()) __builtin_trap();
  if (!whole.ok()) return 0;
  auto joined = arrow::ConcatenateRecordBatches(runs);
  if (!joined.ok() || !(*joined)->Equals(**whole)) __builtin_trap();

  // Records whose first field starts with the first byte of the input's last record byte.
  const auto header = vantora::read_dbf_header(input);
  if (!header.ok() || header->fields.empty()) return 0;
  const std::string wanted(1, static_cast<char>(input.back()));
  const vantora::RecordConditions conditions{{header->fields.front().name, {vantora::ValueMatch::prefix(wanted)}}};
  const auto kept = vantora::keep_matching_records(input, conditions);
  if (!kept.ok()) return 0;
  // The same selection made piece by piece.
  vantora::MatchingRecords pieces(conditions);
  vantora::Status pushed = vantora::ok_status();
  for (std::size_t at = 0; at < input.size() && pushed.ok(); at += piece) {
    pushed = pieces.push(input.subspan(at, std::min(piece, input.size() - at)));
  }
  if (!pushed.ok()) __builtin_trap();
  const auto kept_in_pieces = pieces.finish();
  if (!kept_in_pieces.ok() || *kept_in_pieces != *kept) __builtin_trap();
  const auto selected = vantora::read_dbf(*kept);
  if (!selected.ok() || (*selected)->num_rows() > (*whole)->num_rows()) __builtin_trap();
  return 0;
}
