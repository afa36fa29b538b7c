// PyCapsules that own Arrow C Data Interface structures.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <arrow/c/abi.h>

namespace vantora::py {

// Each capsule owns a heap block holding the structure; its destructor calls the
// structure's release callback only if the consumer did not import (move) it.
PyObject* schema_capsule(ArrowSchema* exported);       // moves *exported into the capsule
PyObject* array_capsule(ArrowArray* exported);
PyObject* stream_capsule(ArrowArrayStream* exported);

}  // namespace vantora::py
