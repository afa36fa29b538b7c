/*
 * Imports Arrow data from any Python object exposing the Arrow PyCapsule interface into one
 * arrow::RecordBatch. batch_from_arrow_object prefers __arrow_c_stream__, reading the stream's
 * batches into a table and combining its chunks, and otherwise uses __arrow_c_array__, which
 * yields a schema capsule and an array capsule. On failure each path returns nullptr with a Python
 * exception set: ValueError for Arrow import errors and a wrong tuple, the capsule's own error for
 * a wrong capsule name, TypeError when neither method exists.
 */
#include "python/lib/arrow_import.h"

#include <string>

#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/table.h>

#include "python/lib/errors.h"
#include "python/lib/ref.h"

namespace vantora::py {
namespace {

// The capsule's pointer, or nullptr with an exception set.
template <typename T>
T* capsule_pointer(PyObject* capsule, const char* name) {
  // PyCapsule_GetPointer checks the capsule name, so a capsule of another kind fails with its
  // exception set.
  return static_cast<T*>(PyCapsule_GetPointer(capsule, name));
}

std::shared_ptr<arrow::RecordBatch> refused(const arrow::Status& status) {
  raise_value_error("Falha ao importar dados Arrow: " + status.ToString());
  return nullptr;
}

std::shared_ptr<arrow::RecordBatch> from_stream(PyObject* object) {
  // Called with no arguments, so no schema is requested and the producer picks its own.
  Ref capsule = Ref::steal(PyObject_CallMethod(object, "__arrow_c_stream__", nullptr));
  if (!capsule) return nullptr;
  auto* stream = capsule_pointer<ArrowArrayStream>(capsule.get(), "arrow_array_stream");
  if (stream == nullptr) return nullptr;
  // The import takes the stream over; the capsule then releases nothing.
  auto reader = arrow::ImportRecordBatchReader(stream);
  if (!reader.ok()) return refused(reader.status());
  auto table = arrow::Table::FromRecordBatchReader(reader->get());
  if (!table.ok()) return refused(table.status());
  // Concatenates all chunks, so the result is one contiguous batch even when the stream held many.
  auto batch = (*table)->CombineChunksToBatch();
  if (!batch.ok()) return refused(batch.status());
  return *batch;
}

std::shared_ptr<arrow::RecordBatch> from_array(PyObject* object) {
  Ref capsules = Ref::steal(PyObject_CallMethod(object, "__arrow_c_array__", nullptr));
  if (!capsules) return nullptr;
  if (!PyTuple_Check(capsules.get()) || PyTuple_GET_SIZE(capsules.get()) != 2) {
    raise_value_error("Falha ao importar dados Arrow: __arrow_c_array__ não devolveu (schema, array)");
    return nullptr;
  }
  auto* schema = capsule_pointer<ArrowSchema>(PyTuple_GET_ITEM(capsules.get(), 0), "arrow_schema");
  auto* array = capsule_pointer<ArrowArray>(PyTuple_GET_ITEM(capsules.get(), 1), "arrow_array");
  if (schema == nullptr || array == nullptr) return nullptr;
  // The array must be of struct type; its children become the batch's columns.
  auto batch = arrow::ImportRecordBatch(array, schema);
  if (!batch.ok()) return refused(batch.status());
  return *batch;
}

}  // namespace

std::shared_ptr<arrow::RecordBatch> batch_from_arrow_object(PyObject* object, const char* function,
                                                            const char* argument) {
  // The stream interface is tried first, so an object with both methods is read as a stream.
  if (PyObject_HasAttrString(object, "__arrow_c_stream__")) return from_stream(object);
  if (PyObject_HasAttrString(object, "__arrow_c_array__")) return from_array(object);
  raise_type_error(std::string(function) + "(): argument '" + argument +
                   "' must be Arrow data (RecordBatchWrapper, pyarrow.Table, polars.DataFrame), not " +
                   Py_TYPE(object)->tp_name);
  return nullptr;
}

}  // namespace vantora::py
