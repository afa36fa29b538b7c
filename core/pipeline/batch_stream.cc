/*
 * Implements the pull stream. open checks the request and starts a producer thread; produce runs
 * the fetch on a private event loop and pushes each run through take into a bounded queue; next
 * pops from it; close and the destructor stop and join the producer. mutex_ guards all shared
 * state (queue, schema, manifest, file reports, failure, flags), and changed_ is notified on every
 * change so both sides wake. produce ends by publishing the failure, the manifest and the reports
 * and setting produced_all_. After that, next drains the queue, then gives the failure once, then
 * null.
 */
#include "core/pipeline/batch_stream.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "core/pipeline/batch_steps.h"
#include "core/pipeline/payload_record.h"
#include "core/sources/archive/datasus_archives.h"
#include "core/sources/archive/resolution.h"
#include "core/sources/location.h"
#include "core/sources/archive/validation.h"

namespace vantora {

namespace {

// What the producer's sink answers once the consumer has gone: it ends the download.
CoreError stream_closed() { return CoreError::validation("Fluxo de lotes fechado pelo consumidor"); }

}  // namespace

Result<std::unique_ptr<BatchStream>> BatchStream::open(std::shared_ptr<const EngineCore> core,
                                                       IngestionRequest request) {
  // A lookup error is returned before any thread or connection exists.
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const DataSource> source, core->registry.lookup(request.source_id));
  if (!is_available(*source)) return CoreError::validation(source_unavailable_message(request.source_id));
  std::optional<archive::CheckedRequest> checked;
  std::string first_location;
  // Archive sources are validated and resolved here only to learn the first file's primary
  // location; when resolution yields no file, first_location stays empty.
  if (archive::find_archive(request.source_id) != nullptr) {
    // Every argument is checked before the first connection, as fetch checks them.
    VANTORA_ASSIGN_OR_RETURN(checked, archive::validate_request(archive_request_of(request), current_utc_year()));
    const std::vector<archive::WantedFile> wanted = archive::resolve_files(*checked);
    if (!wanted.empty()) {
      // The first candidate of the first wanted file is the location the manifest names from the
      // start.
      const archive::FileCandidate& first = wanted.front().candidates.front();
      first_location = datasus_primary(first.directory, first.name);
    }
  } else {
    // Other sources must have one value per parameter before their primary URL is computed.
    VANTORA_RETURN_IF_ERROR(one_value_each(request));
    VANTORA_ASSIGN_OR_RETURN(first_location, source->primary_url(request.params));
  }
  // The digest is not known yet, so the opening manifest carries an empty one; produce replaces it
  // when the stream ends well.
  VANTORA_ASSIGN_OR_RETURN(FairManifest manifest, assemble_fair_manifest(std::move(first_location), ""));
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<BatchStream> stream(new BatchStream());
  stream->fallback_schema_ = source->schema();
  stream->manifest_ = std::make_shared<const FairManifest>(std::move(manifest));
  // The thread holds a raw pointer to the stream; it stays valid because close, which the
  // destructor runs, joins the thread before the object goes.
  stream->producer_ = std::thread(
      [stream = stream.get(), core = std::move(core), source, request = std::move(request),
       checked = std::move(checked)]() mutable {
        stream->produce(std::move(core), std::move(source), std::move(request), std::move(checked));
      });
  return stream;
}

Status BatchStream::take(const IngestionRequest& request, std::shared_ptr<arrow::RecordBatch> batch) {
  // The batch steps run before the lock is taken, so the consumer is not blocked while H3 or CSAP
  // work is done.
  VANTORA_ASSIGN_OR_RETURN(batch, run_batch_steps(request, std::move(batch)));
  std::unique_lock lock(mutex_);
  // Backpressure: the producer sleeps while the queue holds kQueuedBatches; a pop in next or a
  // close wakes it.
  changed_.wait(lock, [this] { return closing_ || queue_.size() < kQueuedBatches; });
  // The error makes the fetch stop at this run; produce does not keep it as the failure once
  // closing_ is set.
  if (closing_) return stream_closed();
  // The first batch fixes the schema; the notify below wakes any caller waiting in schema().
  if (schema_ == nullptr) schema_ = batch->schema();
  queue_.push_back(std::move(batch));
  changed_.notify_all();
  return ok_status();
}

void BatchStream::produce(std::shared_ptr<const EngineCore> core, std::shared_ptr<const DataSource> source,
                          IngestionRequest request, std::optional<archive::CheckedRequest> checked) {
  asio::io_context loop;
  // The payloads, for the digest of the provenance record.
  auto log = std::make_shared<PayloadLog>();
  // A copy of the core whose transport also records each payload into log; the caller's core keeps
  // its own transport.
  auto recording = std::make_shared<EngineCore>(*core);
  recording->ports.transport = std::make_shared<PayloadRecordingTransport>(core->ports.transport, log);
  Status outcome = ok_status();
  std::vector<FileReport> files;
  // Starts as the manifest's first location; an archive acquisition may replace it with its
  // primary location.
  std::string location = manifest()->sources.empty() ? std::string() : manifest()->sources.front().uri;
  // The lambda captures by reference; this works because loop.run() below returns only once the
  // coroutine has finished.
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        if (checked) {
          // With one connection, files arrive one after another in request order; each delivered
          // run goes through take like any other batch.
          ArchiveFetchOptions options{
              .strict = request.strict,
              .connections = 1,
              .columns = request.params.columns,
              .progress = request.progress,
              .deliver = [&](std::shared_ptr<arrow::RecordBatch> run, std::string_view) {
                return take(request, std::move(run));
              }};
          Result<ArchiveAcquisition> acquired =
              co_await acquire_archive_files(*recording, source, std::move(*checked), std::move(options));
          if (!acquired.ok()) {
            outcome = std::move(acquired).error();
            co_return;
          }
          files = std::move(acquired->files);
          if (!acquired->primary_location.empty()) location = acquired->primary_location;
          // A failure the acquisition reports alongside its result becomes the outcome, while the
          // file reports it gave are still kept.
          if (acquired->failure) outcome = std::move(*acquired->failure);
          co_return;
        }
        BatchSink sink = [&](std::shared_ptr<arrow::RecordBatch> batch) { return take(request, std::move(batch)); };
        outcome = co_await source->fetch_stream(request.params, recording->ports, std::move(sink));
        // A source that reads one file settles it once.
        if (outcome.ok() && request.progress) {
          // Progress is given once, at the end: one file of one, with bytes summed over every
          // logged payload. For example, payloads of 100 and 50 bytes give bytes_done 150.
          FilesProgress one{.files_done = 1, .files_total = 1};
          for (const ReceivedPayload& payload : log->payloads()) one.bytes_done += payload.size;
          request.progress(one);
        }
      },
      asio::detached);
  // An exception that escapes the loop becomes a validation error, so the consumer still gets a
  // failure from next.
  try {
    loop.run();
  } catch (const std::exception& error) {
    outcome = CoreError::validation(std::string("Falha inesperada no fluxo de lotes: ") + error.what());
  }
  std::shared_ptr<const FairManifest> finished;
  // Only a successful production gets a finished manifest; after a failure the opening manifest
  // stays.
  if (outcome.ok()) {
    const std::vector<ReceivedPayload> payloads = log->payloads();
    Result<std::string> digest = payload_digest(payloads);
    Result<FairManifest> manifest = digest.ok() ? assemble_fair_manifest(location, *digest) : digest.error();
    if (manifest.ok()) {
      // Called with default StepFacts, so this record names no mirror, cache or snapshot step.
      manifest->pipeline_steps = pipeline_steps(request, payloads);
      finished = std::make_shared<const FairManifest>(std::move(manifest).value());
    } else {
      outcome = std::move(manifest).error();
    }
  }
  std::lock_guard lock(mutex_);
  // After close, the error the closing itself caused is not kept, since no caller will read it.
  if (!outcome.ok() && !closing_) failure_ = std::move(outcome).error();
  if (finished) manifest_ = std::move(finished);
  files_ = std::move(files);
  // Wakes next, which stops waiting for a second batch. It also wakes schema(), which falls back
  // to the source's schema if no batch came.
  produced_all_ = true;
  changed_.notify_all();
}

std::shared_ptr<arrow::Schema> BatchStream::schema() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return schema_ != nullptr || produced_all_ || closing_; });
  // With no batch produced, the source's declared schema stands in.
  return schema_ != nullptr ? schema_ : fallback_schema_;
}

std::shared_ptr<const FairManifest> BatchStream::manifest() const {
  std::lock_guard lock(mutex_);
  return manifest_;
}

std::vector<FileReport> BatchStream::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

Result<std::shared_ptr<arrow::RecordBatch>> BatchStream::next() {
  std::unique_lock lock(mutex_);
  // One batch is held back until the next arrives or the production ends, so the last
  // batch is handed out with the finished provenance.
  changed_.wait(lock, [this] { return queue_.size() >= 2 || produced_all_; });
  // Queued batches are drained before the failure is reported.
  if (!queue_.empty()) {
    std::shared_ptr<arrow::RecordBatch> batch = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return batch;
  }
  // The failure is handed out once; later calls return null, the end.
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
    // closing_ makes take fail and ends every wait. Clearing the queue frees the held batches and
    // makes room, so a waiting producer wakes.
    closing_ = true;
    queue_.clear();
    changed_.notify_all();
  }
  // joinable guards against a second join, as when the destructor runs after an explicit close.
  if (producer_.joinable()) producer_.join();
}

BatchStream::~BatchStream() { close(); }

}  // namespace vantora
