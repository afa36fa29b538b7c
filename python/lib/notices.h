// The pipeline's notices in Python: queued by the runtime's worker threads (which never
// take the interpreter lock: the thread waiting for the ingestion holds or wants it, and
// taking it from a worker could deadlock), then passed to logging.getLogger("vantora")
// by the waiting thread, while it waits and when the call returns.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantora::py {

// Makes the queue the pipeline's notice sink; once per process, later calls do nothing.
void queue_notices_for_python();

// With the interpreter lock held: hands every queued notice to the "vantora" logger
// (INFO, or WARNING for a "⚠" notice). When no logging handler is configured anywhere
// the logger would reach, the notice is printed to standard output as the console
// sink does, unless the "vantora" logger itself is disabled or set above its level.
// A Python exception already set stays set; a KeyboardInterrupt (or other exception
// that is not an Exception) raised inside a handler is left set when none was.
void emit_queued_notices();

}  // namespace vantora::py
