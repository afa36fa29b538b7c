#include "core/pipeline/batch_stream.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

namespace vantora {

namespace {

// What the producer's sink answers once the consumer has gone: it ends the download.
CoreError stream_closed() { return CoreError::validation("Fluxo de lotes fechado pelo consumidor"); }

}  // namespace

Result<std::unique_ptr<BatchStream>> BatchStream::open(std::shared_ptr<const EngineCore> core,
                                                       IngestionRequest request) {
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const DataSource> source, core->registry.lookup(request.source_id));
  VANTORA_ASSIGN_OR_RETURN(std::string primary_url, source->primary_url(request.params));
  VANTORA_ASSIGN_OR_RETURN(FairManifest manifest, ingestion_manifest(*core, request.source_id, primary_url));
  std::unique_ptr<BatchStream> stream(new BatchStream());
  stream->schema_ = source->schema();
  stream->manifest_ = std::make_shared<const FairManifest>(std::move(manifest));
  stream->producer_ = std::thread([stream = stream.get(), core, source, params = std::move(request.params)] {
    stream->produce(source, params, core->ports);
  });
  return stream;
}

void BatchStream::produce(std::shared_ptr<const DataSource> source, FetchParams params, EnginePorts ports) {
  asio::io_context loop;
  Status outcome = ok_status();
  auto sink = [this](std::shared_ptr<arrow::RecordBatch> batch) -> Status {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closing_ || queue_.size() < kQueuedBatches; });
    if (closing_) return stream_closed();
    queue_.push_back(std::move(batch));
    changed_.notify_all();
    return ok_status();
  };
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        outcome = co_await source->fetch_stream(std::move(params), std::move(ports), sink);
      },
      asio::detached);
  try {
    loop.run();
  } catch (const std::exception& error) {
    outcome = CoreError::validation(std::string("Falha inesperada no fluxo de lotes: ") + error.what());
  }
  std::lock_guard lock(mutex_);
  if (!outcome.ok()) failure_ = std::move(outcome).error();
  produced_all_ = true;
  changed_.notify_all();
}

Result<std::shared_ptr<arrow::RecordBatch>> BatchStream::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !queue_.empty() || produced_all_; });
  if (!queue_.empty()) {
    std::shared_ptr<arrow::RecordBatch> batch = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return batch;
  }
  if (failure_) {
    CoreError failure = std::move(*failure_);
    failure_.reset();
    return failure;
  }
  return std::shared_ptr<arrow::RecordBatch>();
}

void BatchStream::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    changed_.notify_all();
  }
  if (producer_.joinable()) producer_.join();
}

BatchStream::~BatchStream() { close(); }

}  // namespace vantora
