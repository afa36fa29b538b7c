/*
 * Drives one `.dbc` download through three stages chained by callbacks. The transport hands each
 * downloaded piece to a DbcStream, which hands each exploded image chunk to a DbfStreamReader,
 * which hands each raw run to the table's normalise and then to the sink. A Status from a later
 * stage is returned to the stage that called it.
 */
#include "core/sources/streamed_download.h"

#include "core/decoders/dcl/dbc_stream.h"

namespace vantora {

asio::awaitable<Status> stream_dbc(Transport& transport, std::string location, StreamedTable table,
                                   BatchSink sink) {
  auto normalise = std::move(table.normalise);
  DbfStreamReader reader(
      DbfStreamOptions{.batch_bytes = table.batch_bytes,
                       .wanted = std::move(table.wanted),
                       .where = std::move(table.where),
                       .check_header = std::move(table.check_header)},
      [&](std::shared_ptr<arrow::RecordBatch> raw) -> Status {
        // A mapping failure is returned before anything reaches the sink, so the sink never sees a
        // partly mapped run.
        VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> canonical, normalise(*raw));
        raw.reset();  // the raw columns go before the consumer sees the canonical ones
        return sink(std::move(canonical));
      });
  DbcStream explode([&](std::span<const std::uint8_t> image) { return reader.push(image); });
  Status downloaded =
      co_await transport.fetch_into(std::move(location), [&](std::span<const std::uint8_t> piece) {
        return explode.feed(piece);
      });
  if (!downloaded.ok()) co_return downloaded;
  // The explode is finished before the reader because its finish may still push the tail of the
  // image, which the reader must take before its own finish flushes the last run.
  Status exploded = explode.finish();
  if (!exploded.ok()) co_return exploded;
  co_return reader.finish();
}

}  // namespace vantora
