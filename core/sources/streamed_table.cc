/*
 * Implements StreamedTableReader as a chain fixed in the constructor. Pushed bytes go either to an
 * optional DbcStream, whose exploded image goes on to the DbfStreamReader, or straight to that
 * reader. Each raw run the reader emits comes back through take_run to the mapping and the sink.
 * stream_location wraps one such reader around a single transport download.
 */
#include "core/sources/streamed_table.h"

#include <utility>

namespace vantora {

// reader_ is built from table_'s fields, which works because table_ is declared before reader_ and
// so is already moved in; reordering the members would make the reader read a moved-from table.
StreamedTableReader::StreamedTableReader(StreamedTable table, bool compressed, BatchSink sink)
    : table_(std::move(table)),
      sink_(std::move(sink)),
      reader_(DbfStreamOptions{.batch_bytes = table_.batch_bytes,
                               .where = table_.where,
                               .choose_fields = table_.choose_fields},
              [this](std::shared_ptr<arrow::RecordBatch> raw) { return take_run(std::move(raw)); }) {
  // Both callbacks hold `this`, so the reader must stay at one address; that is why copying is
  // deleted.
  if (compressed) explode_.emplace([this](std::span<const std::uint8_t> image) { return reader_.push(image); });
}

Status StreamedTableReader::take_run(std::shared_ptr<arrow::RecordBatch> raw) {
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> rows, table_.normalise(raw, rows_));
  // rows_ advances only after the mapping has succeeded. For example, after runs of 500 and 300
  // rows, the next run is mapped with first_row 800.
  rows_ += raw->num_rows();
  raw.reset();  // the raw columns go before the consumer sees the mapped ones
  return sink_(std::move(rows));
}

Status StreamedTableReader::push(std::span<const std::uint8_t> bytes) {
  return explode_ ? explode_->feed(bytes) : reader_.push(bytes);
}

Status StreamedTableReader::finish() {
  // Finishing the explode first lets any image bytes it still holds reach the reader before the
  // reader flushes its last run.
  if (explode_) VANTORA_RETURN_IF_ERROR(explode_->finish());
  return reader_.finish();
}

asio::awaitable<Status> stream_location(Transport& transport, std::string location, bool compressed,
                                        StreamedTable table, BatchSink sink) {
  StreamedTableReader reader(std::move(table), compressed, std::move(sink));
  Status downloaded = co_await transport.fetch_into(
      std::move(location), [&](std::span<const std::uint8_t> piece) { return reader.push(piece); });
  if (!downloaded.ok()) co_return downloaded;
  co_return reader.finish();
}

}  // namespace vantora
