// The BatchStream class: pulls canonical batches from the engine's producer, with the
// interpreter lock released while it waits.
#include "python/stream.h"

#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>

#include <memory>
#include <optional>

#include "core/pipeline/batch_stream.h"
#include "python/docstrings/stream.h"
#include "python/engine.h"
#include "python/progress.h"
#include "python/lib/args.h"
#include "python/lib/capsules.h"
#include "python/lib/errors.h"
#include "python/lib/object.h"
#include "python/lib/registry.h"
#include "python/wrapper.h"

namespace vantora::py {
namespace {

// What a BatchStream object holds. The stream is shared so that a call can keep it alive while the
// lock is released. The file report is copied when close takes the stream away. The progress relay
// is empty once finished or when none was asked for.
struct StreamState {
  std::shared_ptr<BatchStream> stream;  // null once handed to an Arrow consumer or closed
  std::vector<FileReport> files;        // the stream's report, kept when it goes
  // Reported to on the iterating thread as files are settled; closed at the end.
  std::optional<ProgressRelay> progress;
};

// With the interpreter lock held: the progress reports queued so far, and at the end the
// last ones and the reporter closed (once). False with the exception set when it raised.
bool report_progress(StreamState& state, bool ended) {
  if (!state.progress) return true;
  // At the end the relay is finished and then dropped, so the reporter is closed once and later
  // calls find nothing to report.
  if (!ended) return state.progress->deliver();
  const bool reported = state.progress->finish();
  state.progress.reset();
  return reported;
}

// The Arrow side of a BatchStream: each ReadNext pulls the next batch.
class PulledReader final : public arrow::RecordBatchReader {
 public:
  explicit PulledReader(std::shared_ptr<BatchStream> stream) : stream_(std::move(stream)) {}
  std::shared_ptr<arrow::Schema> schema() const override { return stream_->schema(); }
  // A null batch from the stream passes through as Arrow's end of stream; a core error becomes
  // Invalid with its display text.
  arrow::Status ReadNext(std::shared_ptr<arrow::RecordBatch>* batch) override {
    Result<std::shared_ptr<arrow::RecordBatch>> next = stream_->next();
    if (!next.ok()) return arrow::Status::Invalid(next.error().display());
    *batch = std::move(next).value();
    return arrow::Status::OK();
  }
  arrow::Status Close() override {
    stream_->close();
    return arrow::Status::OK();
  }

 private:
  std::shared_ptr<BatchStream> stream_;
};

PyObject* consumed() { return raise_value_error("BatchStream já consumido"); }

// A BatchStream is its own iterator.
PyObject* iterate(PyObject* self) {
  Py_INCREF(self);
  return self;
}

PyObject* next_batch(PyObject* self) {
  return guarded([&]() -> PyObject* {
    StreamState& state = unbox<StreamState>(self);
    // The local copy keeps the stream alive while the lock is released, even if another thread
    // closes or exports this object meanwhile.
    std::shared_ptr<BatchStream> stream = state.stream;
    if (stream == nullptr) return nullptr;  // StopIteration
    std::optional<Result<std::shared_ptr<arrow::RecordBatch>>> next;
    Py_BEGIN_ALLOW_THREADS;
    next = stream->next();
    Py_END_ALLOW_THREADS;
    // The stream has ended either on an error or on a null batch. Progress is reported first, so
    // an exception raised by the reporter is returned in place of the stream's own error.
    const bool ended = !next->ok() || **next == nullptr;
    if (!report_progress(state, ended)) return nullptr;
    if (!next->ok()) return raise_core_error(next->error());
    if (**next == nullptr) return nullptr;  // StopIteration
    // Each batch carries the stream's manifest, so its wrapper can export and write provenance.
    return make_record_batch_wrapper(std::move(*next).value(), stream->manifest());
  });
}

PyObject* arrow_c_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__arrow_c_stream__", {"requested_schema"}, 0};
    if (!Arguments::parse(signature, args, nargs, kwnames)) return nullptr;
    StreamState& state = unbox<StreamState>(self);
    // Moving the stream out leaves this object consumed: iteration then stops and a second export
    // raises ValueError. The requested schema is parsed and ignored.
    std::shared_ptr<BatchStream> stream = std::move(state.stream);
    if (stream == nullptr) return consumed();
    // An Arrow consumer pulls on threads of its own: the reporter is closed now.
    if (!report_progress(state, true)) return nullptr;
    ArrowArrayStream exported{};
    arrow::Status status =
        arrow::ExportRecordBatchReader(std::make_shared<PulledReader>(std::move(stream)), &exported);
    if (!status.ok()) return raise_value_error("Falha ao gerar stream FFI: " + status.message());
    return stream_capsule(&exported);
  });
}

PyObject* close_stream(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    StreamState& state = unbox<StreamState>(self);
    // A second close finds no stream and, with the relay already finished, returns None without
    // doing anything.
    std::shared_ptr<BatchStream> stream = std::move(state.stream);
    if (stream != nullptr) {
      Py_BEGIN_ALLOW_THREADS;
      stream->close();
      Py_END_ALLOW_THREADS;
      // The report is copied before the stream is dropped, so the files property still answers
      // after close.
      state.files = stream->files();
    }
    if (!report_progress(state, true)) return nullptr;
    Py_RETURN_NONE;
  });
}

void stream_dealloc(PyObject* self) {
  // The producer may be waiting on the network; it is stopped without the lock held.
  std::shared_ptr<BatchStream> stream = std::move(unbox<StreamState>(self).stream);
  // Only when this object holds the last reference does dropping it destroy the producer, so only
  // then is the lock released around it.
  if (stream != nullptr && stream.use_count() == 1) {
    Py_BEGIN_ALLOW_THREADS;
    stream.reset();
    Py_END_ALLOW_THREADS;
  }
  // The rest of the state, including the relay's Python reporter, is destroyed with the lock held.
  box_dealloc<StreamState>(self);
}

PyObject* files_get(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const std::shared_ptr<BatchStream>& stream = unbox<StreamState>(self).stream;
    // A live stream answers with its current report; otherwise the copy kept by close is used.
    return file_reports(stream != nullptr ? stream->files() : unbox<StreamState>(self).files);
  });
}

PyGetSetDef stream_properties[] = {
    {"files", files_get, nullptr, docs::kBatchStreamFiles, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef stream_methods[] = {
    {"__arrow_c_stream__", as_method(arrow_c_stream), METH_FASTCALL | METH_KEYWORDS,
     docs::kBatchStreamArrowCStream},
    {"close", close_stream, METH_NOARGS, docs::kBatchStreamClose},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* create_stream_type() {
  // With refuse_construction as tp_new, Python code cannot build a BatchStream; open_stream makes
  // them.
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(docs::kBatchStreamClass)},
      {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
      {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},
      {Py_tp_iter, reinterpret_cast<void*>(iterate)},
      {Py_tp_iternext, reinterpret_cast<void*>(next_batch)},
      {Py_tp_methods, stream_methods},
      {Py_tp_getset, stream_properties},
      {0, nullptr},
  };
  PyType_Spec type_spec = {"vantora.BatchStream", sizeof(Boxed<StreamState>), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
}

const ClassRegistrar kStreamClass{"BatchStream", create_stream_type};

}  // namespace

PyObject* open_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::optional<ProgressRelay> progress;
    // fetch_request parses the same arguments as fetch and fills progress from the progress
    // argument.
    std::optional<IngestionRequest> request = fetch_request("stream", args, nargs, kwnames, &progress);
    if (!request) return nullptr;
    // The sink is attached to the request before the stream opens, so files settled from the start
    // are queued.
    if (progress) request->progress = progress->sink();
    const EngineState* engine = engine_state(self);
    if (engine == nullptr) return raise_type_error("stream() exige um Engine");
    Result<std::unique_ptr<BatchStream>> opened = BatchStream::open(engine->core, std::move(*request));
    if (!opened.ok()) return raise_core_error(opened.error());
    PyTypeObject* type = registered_type("BatchStream");
    if (type == nullptr) return raise_panic("BatchStream não registrado");
    // The unique stream becomes shared so that calls can hold it across a released lock; the relay
    // moves into the object with it.
    return box_new(type, StreamState{std::shared_ptr<BatchStream>(std::move(opened).value()), {}, std::move(progress)});
  });
}

}  // namespace vantora::py
