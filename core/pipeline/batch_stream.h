// One source's canonical batches, pulled one at a time while the file is still
// downloading and decoding: the engine side of Engine.stream.
//
// A producer thread runs the source's fetch_stream on its own event loop and puts
// each batch into a queue of at most kQueuedBatches; when the queue is full the
// producer waits, so memory stays at a few batches however slowly the consumer
// pulls. Only the primary location is read: no mirror, no snapshot, no batch step.
// Closing (or destroying) the stream before its end stops the producer at its next
// batch and closes the download.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <arrow/record_batch.h>

#include "core/domain/error.h"
#include "core/pipeline/ingestion.h"

namespace vantora {

class BatchStream {
 public:
  static constexpr std::size_t kQueuedBatches = 2;

  // Looks the source and its primary location up (NotFound when the source is not
  // registered) and starts the producer.
  static Result<std::unique_ptr<BatchStream>> open(std::shared_ptr<const EngineCore> core,
                                                   IngestionRequest request);
  ~BatchStream();

  // The canonical schema every batch has.
  const std::shared_ptr<arrow::Schema>& schema() const { return schema_; }
  // The provenance every batch carries, as fetch would record it.
  const std::shared_ptr<const FairManifest>& manifest() const { return manifest_; }
  // The next batch; null at the end; the producer's failure, once, then the end.
  // Blocks until a batch is ready.
  Result<std::shared_ptr<arrow::RecordBatch>> next();
  // Stops the producer and waits for it.
  void close();

 private:
  BatchStream() = default;
  void produce(std::shared_ptr<const DataSource> source, FetchParams params, EnginePorts ports);

  std::shared_ptr<arrow::Schema> schema_;
  std::shared_ptr<const FairManifest> manifest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<arrow::RecordBatch>> queue_;
  std::optional<CoreError> failure_;
  bool produced_all_ = false;
  bool closing_ = false;
  std::thread producer_;
};

}  // namespace vantora
