#include "python/lib/errors.h"

#include <array>
#include <string>

#include "python/docstrings/errors.h"
#include "python/lib/ref.h"

namespace vantora::py {

namespace {

// Indexes of the classes below, base first.
enum class ErrorClass {
  kVantoraError,       // base of every error about data or sources
  kInvalidRequest,     // an argument value the engine cannot serve, refused before any I/O
  kFileNotPublished,   // the official server says the file does not exist, and no mirror has it
  kSourceUnavailable,  // unreachable, or the transfer failed after every retry and mirror
  kCorruptPayload,     // the download arrived but could not be exploded or decoded
};

struct ClassDefinition {
  const char* qualified_name;
  const char* doc;
};

// Indexed by ErrorClass.
constexpr std::array<ClassDefinition, 5> kClasses = {{
    {"vantora.VantoraError", docs::kVantoraError},
    {"vantora.InvalidRequest", docs::kInvalidRequest},
    {"vantora.FileNotPublished", docs::kFileNotPublished},
    {"vantora.SourceUnavailable", docs::kSourceUnavailable},
    {"vantora.CorruptPayload", docs::kCorruptPayload},
}};

// The classes, created once per process (the module has a single interpreter) and kept
// for its lifetime. Entry 0 is the base of the others.
const std::array<PyObject*, kClasses.size()>* exception_classes() {
  static std::array<PyObject*, kClasses.size()> classes = [] {
    std::array<PyObject*, kClasses.size()> created{};
    created[0] = PyErr_NewExceptionWithDoc(kClasses[0].qualified_name, kClasses[0].doc,
                                           PyExc_ValueError, nullptr);
    for (std::size_t i = 1; created[0] != nullptr && i < kClasses.size(); ++i) {
      created[i] = PyErr_NewExceptionWithDoc(kClasses[i].qualified_name, kClasses[i].doc, created[0],
                                             nullptr);
      if (created[i] == nullptr) created[0] = nullptr;
    }
    return created;
  }();
  if (classes[0] == nullptr) return nullptr;
  return &classes;
}

PyObject* class_object(ErrorClass error_class) {
  const auto* classes = exception_classes();
  if (classes == nullptr) return nullptr;
  return (*classes)[static_cast<std::size_t>(error_class)];
}

PyObject* panic_type() {
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "vantora.PanicException", "Falha interna do motor (invariante violada).", PyExc_BaseException,
      nullptr);
  return type;
}

PyObject* raise_text(PyObject* type, std::string_view message) {
  if (type == nullptr) return nullptr;
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                             "replace"));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

ErrorClass error_class_of(const CoreError& error) noexcept {
  // The cause outranks the kind: a file the server says is missing stays "not published",
  // and an answer that does not decode stays "corrupt payload", whether it reached here
  // on its own or inside the degraded-source error.
  if (error.cause() == ErrorCause::kNotPublished) return ErrorClass::kFileNotPublished;
  if (error.cause() == ErrorCause::kCorruptPayload) return ErrorClass::kCorruptPayload;
  switch (error.kind()) {
    case ErrorKind::kNotFound:    // an unregistered source id: the only one Python reaches
    case ErrorKind::kValidation:  // a code, coordinate or jurisdiction the checks refuse
      return ErrorClass::kInvalidRequest;
    case ErrorKind::kTransportClient:
    case ErrorKind::kDegradedSource:
      return ErrorClass::kSourceUnavailable;
    case ErrorKind::kDecompression:
    case ErrorKind::kTabularDecoding:
      return ErrorClass::kCorruptPayload;
    case ErrorKind::kPortIo:  // local disk or sockets of this machine, not the source
    case ErrorKind::kCacheStorage:
    case ErrorKind::kSchemaIncompatibility:
    case ErrorKind::kAnalyticalTransform:
      break;
  }
  return ErrorClass::kVantoraError;
}

}  // namespace

bool add_exception_classes(PyObject* module) {
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    PyObject* type = class_object(static_cast<ErrorClass>(i));
    if (type == nullptr) return false;
    const char* name = kClasses[i].qualified_name + std::string_view("vantora.").size();
    if (PyModule_AddObjectRef(module, name, type) < 0) return false;
  }
  return true;
}

PyObject* raise_core_error(const CoreError& error) {
  // Python's own class for a missing file, so `except FileNotFoundError` works as with open().
  if (error.cause() == ErrorCause::kLocalFileMissing) return raise_text(PyExc_FileNotFoundError, error.detail());
  return raise_text(class_object(error_class_of(error)), error.display());
}

PyObject* raise_value_error(std::string_view message) { return raise_text(PyExc_ValueError, message); }

PyObject* raise_invalid_request(std::string_view message) {
  return raise_text(class_object(ErrorClass::kInvalidRequest), message);
}

PyObject* raise_type_error(std::string_view message) { return raise_text(PyExc_TypeError, message); }

PyObject* raise_panic(std::string_view message) { return raise_text(panic_type(), message); }

}  // namespace vantora::py
