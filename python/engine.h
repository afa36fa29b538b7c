// The Engine class and the blocking ingestion call shared with the accessors.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/pipeline/engine_core.h"
#include "core/pipeline/ingestion.h"
#include "core/pipeline/runtime.h"
#include "python/lib/args.h"

namespace vantora::py {

class ProgressRelay;

struct EngineState {
  std::shared_ptr<const EngineCore> core;
  std::shared_ptr<AsyncRuntime> runtime;
  // Where every ingestion of this engine stores and finds its snapshots; none turns them off.
  std::optional<std::string> snapshot_dir;
};

// The request of fetch, stream and write_dataset, which take the same arguments; nothing
// with TypeError set when an argument is refused. `function` names the call in messages.
// With `progress`, the call takes a `progress` argument too, read into it. With
// `leading_path`, the call takes a `path` (str or os.PathLike) before all others, read
// into it.
std::optional<IngestionRequest> fetch_request(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames, std::optional<ProgressRelay>* progress = nullptr,
                                             std::optional<std::string>* leading_path = nullptr);

// The state of an Engine object, or nullptr when `object` is not one.
const EngineState* engine_state(PyObject* object);

// Drives one ingestion to completion with the interpreter lock released, passing its
// notices on to logging. Nothing when a signal handler raised while it waited (Ctrl-C:
// the ingestion is cancelled and KeyboardInterrupt is set).
// `progress`, when given, is told of each file as the ingestion settles it.
std::optional<Result<IngestionPayload>> run_blocking(const EngineState& engine, IngestionRequest request,
                                                     ProgressRelay* progress = nullptr);

// The wrapper of an ingestion's result: its first batch (an empty batch of the source's
// schema when the source yielded none) and its manifest.
PyObject* wrap_payload(const EngineState& engine, std::string_view source_id, IngestionPayload payload);

// Both of the above; CoreError becomes ValueError.
PyObject* run_ingestion(const EngineState& engine, IngestionRequest request, ProgressRelay* progress = nullptr);

// The `columns` (None, "all" or a list of names) and `labels` arguments at these indices;
// nothing, with the exception set, when refused.
std::optional<RecordColumns> record_columns_argument(const Arguments& arguments, std::size_t columns,
                                                     std::size_t labels);

}  // namespace vantora::py
