// Conversions of engine results into Python values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/lib/ref.h"

namespace vantora::py {

inline PyObject* to_python(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

inline PyObject* to_python(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return to_python(std::string_view(*text));
}

inline PyObject* to_python_bool(bool value) { return PyBool_FromLong(value ? 1 : 0); }

// A dict of `items`; an empty reference, with the exception set, when a value could not be
// made (an empty Ref among the items) or set.
template <std::size_t N>
Ref dict_of(const std::pair<const char*, Ref> (&items)[N]) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  for (const auto& [key, value] : items) {
    if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return Ref();
  }
  return dict;
}

}  // namespace vantora::py
