// The `progress` argument of fetch: the request's progress, reported by the runtime's
// worker threads, queued, and handed to Python by the thread waiting for the request,
// which holds the interpreter lock when it does (a worker never takes it).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/pipeline/archive_ingestion.h"
#include "python/lib/ref.h"

namespace vantora::py {

class ProgressRelay {
 public:
  // From the argument: None or False for no reporting (`out` left empty), True for the
  // package's reporter (a tqdm bar, or lines on stderr), or a callable taking
  // (files_done, files_total, bytes_done). Anything else: false with TypeError set.
  static bool from_argument(PyObject* given, const char* function, std::optional<ProgressRelay>* out);

  // What the request calls as each file is settled: queues the figures. It holds only the
  // queue, never a Python object, so it may be dropped on any thread.
  ProgressSink sink() const;

  // With the interpreter lock held: calls the reporter with each queued report in order.
  // False, with the exception set, when it raised.
  bool deliver();
  // With the interpreter lock held: the last reports (none when an exception is already
  // set), then close() of the package's reporter (a caller's callable is left as given). False, with the exception set, when either raised.
  bool finish();

 private:
  struct Queue {
    std::mutex mutex;
    std::vector<FilesProgress> reports;
  };

  ProgressRelay(Ref reporter, bool closes)
      : reporter_(std::move(reporter)), closes_(closes), queue_(std::make_shared<Queue>()) {}

  Ref reporter_;
  bool closes_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace vantora::py
