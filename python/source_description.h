// Engine.describe: what a DATASUS source publishes, as a dict.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantora::py {

// METH_FASTCALL | METH_KEYWORDS entry of Engine.describe.
PyObject* engine_describe(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantora::py
