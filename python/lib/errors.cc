#include "python/lib/errors.h"

#include <string>

#include "python/lib/ref.h"

namespace vantora::py {

namespace {

PyObject* panic_type() {
  // Created once per process; the module has a single interpreter.
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "vantora.PanicException", "Falha interna do motor (invariante violada).", PyExc_BaseException,
      nullptr);
  return type;
}

PyObject* raise_text(PyObject* type, std::string_view message) {
  Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                             "replace"));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

}  // namespace

PyObject* raise_core_error(const CoreError& error) {
  return raise_text(PyExc_ValueError, error.display());
}

PyObject* raise_value_error(std::string_view message) { return raise_text(PyExc_ValueError, message); }

PyObject* raise_type_error(std::string_view message) { return raise_text(PyExc_TypeError, message); }

PyObject* raise_panic(std::string_view message) {
  PyObject* type = panic_type();
  if (type == nullptr) return nullptr;
  return raise_text(type, message);
}

}  // namespace vantora::py
