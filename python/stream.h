// The BatchStream class: Engine.stream's result, iterable and an Arrow stream.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantora::py {

// Engine.stream(...): the same arguments as fetch.
PyObject* open_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantora::py
