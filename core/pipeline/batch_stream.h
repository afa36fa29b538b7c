// One request's canonical batches, pulled one at a time while the files are still
// downloading and decoding: the engine side of Engine.stream.
//
// A producer thread runs the request on its own event loop: each file of a DATASUS
// archive request in turn, in request order, or the source's one location. Each run of
// rows goes through the batch steps (H3, CSAP) into a queue of at most kQueuedBatches;
// when the queue is full the producer waits, so memory stays at a few runs however
// slowly the consumer pulls. No mirror of a file whose rows already went out and no
// snapshot is read: rows once handed over cannot be taken back. Closing (or destroying)
// the stream before its end stops the producer at its next run and closes the download.
//
// Provenance: the manifest names the request's first location from the start; the
// payload digest and the steps that ran are known once the stream has ended. A batch is
// handed out only once the next one is ready or the production has ended, so the last
// batch comes with the finished manifest.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arrow/record_batch.h>

#include "core/domain/error.h"
#include "core/pipeline/archive_ingestion.h"
#include "core/pipeline/ingestion.h"

namespace vantora {

class BatchStream {
 public:
  // At least 2: next() waits for two batches (see above).
  static constexpr std::size_t kQueuedBatches = 2;

  // Looks the source up and checks the request as fetch does before any I/O (NotFound,
  // validation errors), then starts the producer.
  static Result<std::unique_ptr<BatchStream>> open(std::shared_ptr<const EngineCore> core,
                                                   IngestionRequest request);
  ~BatchStream();

  // The schema every batch has: known once the first file's header has been read (raw
  // fields depend on it), so this waits for the first batch or the end.
  std::shared_ptr<arrow::Schema> schema();
  // The provenance as known now (see above).
  std::shared_ptr<const FairManifest> manifest() const;
  // What became of each file of an archive request; complete once the stream has ended.
  std::vector<FileReport> files() const;
  // The next batch; null at the end; the producer's failure, once, then the end.
  // Blocks until a batch is ready.
  Result<std::shared_ptr<arrow::RecordBatch>> next();
  // Stops the producer and waits for it.
  void close();

 private:
  BatchStream() = default;
  void produce(std::shared_ptr<const EngineCore> core, std::shared_ptr<const DataSource> source,
               IngestionRequest request, std::optional<archive::CheckedRequest> checked);
  Status take(const IngestionRequest& request, std::shared_ptr<arrow::RecordBatch> batch);

  std::shared_ptr<arrow::Schema> fallback_schema_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<arrow::Schema> schema_;
  std::shared_ptr<const FairManifest> manifest_;
  std::vector<FileReport> files_;
  std::deque<std::shared_ptr<arrow::RecordBatch>> queue_;
  std::optional<CoreError> failure_;
  bool produced_all_ = false;
  bool closing_ = false;
  std::thread producer_;
};

}  // namespace vantora
