/*
 * Turns the progress argument into a reporter and passes it figures that worker threads queue
 * under a mutex through the sink. The thread waiting for the request hands those figures to
 * Python. A request takes sink() before it starts, calls deliver() as it waits and calls finish()
 * once at the end.
 */
#include "python/progress.h"

#include <string>
#include <utility>

#include "python/lib/errors.h"

namespace vantora::py {

bool ProgressRelay::from_argument(PyObject* given, const char* function, std::optional<ProgressRelay>* out) {
  // A null argument means progress was not passed; like None and False, it leaves out empty and
  // succeeds.
  if (given == nullptr || given == Py_None || given == Py_False) return true;
  if (given == Py_True) {
    Ref module = Ref::steal(PyImport_ImportModule("vantora._progress"));
    if (!module) return false;
    Ref reporter = Ref::steal(PyObject_CallMethod(module.get(), "reporter", nullptr));
    if (!reporter) return false;
    out->emplace(ProgressRelay(std::move(reporter), true));
    return true;
  }
  if (!PyCallable_Check(given)) {
    raise_type_error(std::string(function) + "(): argument 'progress' must be bool, None or callable, not " +
                     Py_TYPE(given)->tp_name);
    return false;
  }
  out->emplace(ProgressRelay(Ref::borrow(given), false));
  return true;
}

ProgressSink ProgressRelay::sink() const {
  return [queue = queue_](const FilesProgress& progress) {
    const std::lock_guard lock(queue->mutex);
    queue->reports.push_back(progress);
  };
}

bool ProgressRelay::deliver() {
  std::vector<FilesProgress> reports;
  {
    const std::lock_guard lock(queue_->mutex);
    // Swapping empties the queue while the mutex is held only briefly, so workers are not blocked
    // while Python runs; if the reporter raises, the rest of this drain is dropped.
    reports.swap(queue_->reports);
  }
  for (const FilesProgress& report : reports) {
    Ref done = Ref::steal(PyObject_CallFunction(reporter_.get(), "nnK", static_cast<Py_ssize_t>(report.files_done),
                                                static_cast<Py_ssize_t>(report.files_total),
                                                static_cast<unsigned long long>(report.bytes_done)));
    if (!done) return false;
  }
  return true;
}

bool ProgressRelay::finish() {
  // An exception already set (Ctrl-C, the reporter itself) stands: nothing more is reported.
  const bool delivered = PyErr_Occurred() == nullptr && deliver();
  if (!closes_) return delivered;
  // The package's reporter is closed even after it raised, keeping that first exception.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // Fetching clears the pending exception so close() runs without one; restoring it afterwards
  // replaces any exception close() itself raised.
  PyErr_Fetch(&type, &value, &traceback);
  Ref closed = Ref::steal(PyObject_CallMethod(reporter_.get(), "close", nullptr));
  if (type != nullptr) {
    PyErr_Restore(type, value, traceback);
    return false;
  }
  return static_cast<bool>(closed);
}

}  // namespace vantora::py
