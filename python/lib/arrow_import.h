// Arrow data handed in from Python by any library that speaks the Arrow PyCapsule
// interface: a RecordBatchWrapper, a pyarrow Table or RecordBatch, a polars DataFrame.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include <arrow/record_batch.h>

namespace vantora::py {

// The object's rows as one record batch: a wrapper's own batch, or what its
// __arrow_c_stream__ (preferred) or __arrow_c_array__ exports, chunks combined. nullptr
// with TypeError set, naming `function` and `argument`, for an object that exports neither;
// with ValueError for an export that fails.
std::shared_ptr<arrow::RecordBatch> batch_from_arrow_object(PyObject* object, const char* function,
                                                            const char* argument);

}  // namespace vantora::py
