#include "python/lib/notices.h"

#include <pthread.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/pipeline/notices.h"
#include "python/lib/ref.h"

namespace vantora::py {

namespace {

// A burst beyond this (far more than one ingestion prints) loses its newest notices
// rather than growing without bound while nobody drains the queue.
constexpr std::size_t kMaxQueued = 1024;

struct QueuedNotice {
  NoticeLevel level;
  std::string line;
};

std::mutex queue_mutex;
std::deque<QueuedNotice> queue;

void enqueue(NoticeLevel level, std::string_view line) noexcept {
  try {
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (queue.size() < kMaxQueued) queue.push_back({level, std::string(line)});
  } catch (...) {
    // Out of memory: the notice is lost, the ingestion goes on.
  }
}

// A fork while a worker holds the queue's lock would leave it locked for ever in the
// child; the forking thread takes it first and both sides release it.
void lock_queue_for_fork() { queue_mutex.lock(); }
void unlock_queue_after_fork() { queue_mutex.unlock(); }

int logging_level(NoticeLevel level) { return level == NoticeLevel::kWarning ? 30 : 20; }  // WARNING, INFO

// True when the "vantora" logger itself refuses `level` (logging.disable included).
bool silenced(PyObject* logger, int level) {
  Ref disabled = Ref::steal(PyObject_GetAttrString(logger, "disabled"));
  if (!disabled) return false;
  if (PyObject_IsTrue(disabled.get()) == 1) return true;
  Ref own_level = Ref::steal(PyObject_GetAttrString(logger, "level"));
  if (!own_level) return false;
  const long threshold = PyLong_AsLong(own_level.get());
  return threshold > level;
}

// Returns false with a Python exception set when logging itself failed.
bool emit(const QueuedNotice& notice) {
  const int level = logging_level(notice.level);
  Ref logging = Ref::steal(PyImport_ImportModule("logging"));
  if (!logging) return false;
  Ref logger = Ref::steal(PyObject_CallMethod(logging.get(), "getLogger", "s", "vantora"));
  if (!logger) return false;
  Ref handled = Ref::steal(PyObject_CallMethod(logger.get(), "hasHandlers", nullptr));
  if (!handled) return false;
  const int has_handlers = PyObject_IsTrue(handled.get());
  if (has_handlers < 0) return false;
  if (has_handlers == 0) {
    if (!silenced(logger.get(), level)) write_notice_to_console(notice.line);
    return !PyErr_Occurred();
  }
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(notice.line.data(),
                                             static_cast<Py_ssize_t>(notice.line.size()), "replace"));
  if (!text) return false;
  // No arguments after the message: a '%' in a location is not a format directive.
  Ref logged = Ref::steal(PyObject_CallMethod(logger.get(), "log", "iO", level, text.get()));
  return static_cast<bool>(logged);
}

}  // namespace

void queue_notices_for_python() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    pthread_atfork(lock_queue_for_fork, unlock_queue_after_fork, unlock_queue_after_fork);
    set_notice_sink(enqueue);
  });
}

void emit_queued_notices() {
  std::deque<QueuedNotice> pending;
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    pending.swap(queue);
  }
  if (pending.empty()) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  for (const QueuedNotice& notice : pending) {
    if (emit(notice)) continue;
    if (PyErr_ExceptionMatches(PyExc_Exception)) {
      // A broken handler must not hide the call's own outcome: report it as logging does.
      PyErr_WriteUnraisable(nullptr);
    } else if (type == nullptr) {
      // KeyboardInterrupt raised while a handler ran Python code is the user's Ctrl-C.
      PyErr_Fetch(&type, &value, &traceback);
    } else {
      PyErr_Clear();
    }
  }
  PyErr_Restore(type, value, traceback);
}

}  // namespace vantora::py
