// The domain accessors: thin fronts over the ingestion call, created by Engine properties.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantora::py {

// A new accessor of class `class_name` holding a strong reference to `engine`.
PyObject* make_accessor(const char* class_name, PyObject* engine);

}  // namespace vantora::py
