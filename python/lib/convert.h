// Conversions of engine results into Python values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantora::py {

inline PyObject* to_python(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

inline PyObject* to_python(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return to_python(std::string_view(*text));
}

inline PyObject* to_python_bool(bool value) { return PyBool_FromLong(value ? 1 : 0); }

}  // namespace vantora::py
