// RecordBatchWrapper: hands its batch to Arrow consumers without copying.
#include "python/wrapper.h"

#include <filesystem>
#include <optional>
#include <string>

#include <arrow/c/bridge.h>
#include <arrow/type.h>
#include <arrow/record_batch.h>

#include "core/infrastructure/provenance/fair_manifest.h"
#include "core/pipeline/archive_ingestion.h"
#include "core/infrastructure/storage/provenance_parquet.h"
#include "python/docstrings/wrapper.h"
#include "python/lib/args.h"
#include "python/lib/capsules.h"
#include "python/lib/convert.h"
#include "python/lib/errors.h"
#include "python/lib/object.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// What a RecordBatchWrapper holds: the batch, the manifest (null when no provenance was recorded)
// and the per-file report, which is empty when none was passed.
struct WrapperState {
  std::shared_ptr<arrow::RecordBatch> batch;
  std::shared_ptr<const FairManifest> manifest;
  std::vector<FileReport> files;
};

// The shorthand every method uses to reach the boxed fields.
const WrapperState& state(PyObject* self) { return unbox<WrapperState>(self); }

// The batch as exported: one struct array of the columns; schema-level metadata dropped.
struct Exported {
  // Zero-initialised, so a structure not yet exported has a null release callback.
  ArrowArray array{};
  ArrowSchema schema{};
};

// Takes new references to the schema and columns (no buffer is copied). Only the
// schema export can fail; the array is released before the failure is reported.
Result<Exported> prepare_export(const arrow::RecordBatch& batch) {
  Exported exported;
  // Dropping the schema metadata gives a copy that shares the columns; only that copy is exported.
  std::shared_ptr<arrow::RecordBatch> plain = batch.ReplaceSchemaMetadata(nullptr);
  // A null schema pointer exports only the array, as a struct array whose children are the
  // columns; the schema is exported separately below.
  arrow::Status status = arrow::ExportRecordBatch(*plain, &exported.array, nullptr);
  if (!status.ok()) return CoreError::analytical_transform(status.message());
  status = arrow::ExportSchema(*plain->schema(), &exported.schema);
  if (!status.ok()) {
    // The exported array holds references to the batch's buffers; calling its release callback
    // drops them, so a failed schema export leaves nothing behind.
    exported.array.release(&exported.array);
    return CoreError::analytical_transform(status.message());
  }
  return exported;
}

PyObject* num_rows_get(PyObject* self, void*) {
  // num_rows is 64-bit, so it is converted as long long.
  return PyLong_FromLongLong(state(self).batch->num_rows());
}

PyObject* num_columns_get(PyObject* self, void*) {
  return PyLong_FromLong(state(self).batch->num_columns());
}

// Status names used in the file report dicts; a value outside the three known ones falls through
// to failed.
const char* status_text(FileReport::Status status) {
  switch (status) {
    case FileReport::Status::kOk:
      return "ok";
    case FileReport::Status::kAbsent:
      return "absent";
    case FileReport::Status::kFailed:
      return "failed";
  }
  return "failed";
}

// Each call builds fresh dicts from the stored report.
PyObject* files_get(PyObject* self, void*) {
  return guarded([&]() -> PyObject* { return file_reports(state(self).files); });
}

PyObject* column_names(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const arrow::Schema& schema = *state(self).batch->schema();
    // The list is made at full size and filled with PyList_SET_ITEM, which takes each string's
    // reference; a failed conversion drops the partly filled list.
    Ref names = Ref::steal(PyList_New(schema.num_fields()));
    if (!names) return nullptr;
    for (int i = 0; i < schema.num_fields(); ++i) {
      const std::string& name = schema.field(i)->name();
      PyObject* text = PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
      if (text == nullptr) return nullptr;
      PyList_SET_ITEM(names.get(), i, text);
    }
    return names.release();
  });
}

PyObject* to_arrow_pointers(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    Result<Exported> exported = prepare_export(*state(self).batch);
    if (!exported.ok()) return raise_value_error("Falha na conversão FFI: " + exported.error().detail());
    // The caller owns both structures from here on and must import or release them.
    auto* array = new ArrowArray(exported->array);
    auto* schema = new ArrowSchema(exported->schema);
    // The two heap addresses go back as a tuple of unsigned integers, array first and schema
    // second.
    return Py_BuildValue("(KK)", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(array)),
                         static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(schema)));
  });
}

PyObject* arrow_c_schema(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    Result<Exported> exported = prepare_export(*state(self).batch);
    if (!exported.ok()) {
      return raise_value_error("Falha ao gerar schema FFI: " + exported.error().detail());
    }
    // Only the schema is asked for, so the array exported alongside it is released at once.
    exported->array.release(&exported->array);
    return schema_capsule(&exported->schema);
  });
}

PyObject* arrow_c_array(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__arrow_c_array__", {"_requested_schema"}, 0};
    // The requested schema is accepted and ignored: the batch keeps its own schema.
    if (!Arguments::parse(signature, args, nargs, kwnames)) return nullptr;
    Result<Exported> exported = prepare_export(*state(self).batch);
    if (!exported.ok()) {
      return raise_value_error("Falha ao gerar array FFI: " + exported.error().detail());
    }
    Ref schema = Ref::steal(schema_capsule(&exported->schema));
    // If the schema capsule cannot be made, the array is not yet in a capsule and is released by
    // hand.
    if (!schema) {
      exported->array.release(&exported->array);
      return nullptr;
    }
    Ref array = Ref::steal(array_capsule(&exported->array));
    // When the array capsule fails, the schema stays in its capsule, which is dropped with the
    // Ref.
    if (!array) return nullptr;
    // The schema capsule comes first and the array second, in the order the Arrow PyCapsule
    // interface uses.
    return PyTuple_Pack(2, schema.get(), array.get());
  });
}

PyObject* arrow_c_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__arrow_c_stream__", {"requested_schema"}, 0};
    if (!Arguments::parse(signature, args, nargs, kwnames)) return nullptr;
    // The stream is a reader over this one batch with the metadata-free schema; the requested
    // schema is parsed and ignored.
    std::shared_ptr<arrow::RecordBatch> plain = state(self).batch->ReplaceSchemaMetadata(nullptr);
    auto reader = arrow::RecordBatchReader::Make({plain}, plain->schema());
    if (!reader.ok()) return raise_value_error("Falha ao gerar stream FFI: " + reader.status().message());
    ArrowArrayStream stream{};
    arrow::Status status = arrow::ExportRecordBatchReader(*reader, &stream);
    if (!status.ok()) return raise_value_error("Falha ao gerar stream FFI: " + status.message());
    // The capsule's consumer pulls the single batch and then the end of stream.
    return stream_capsule(&stream);
  });
}

// Always the same fixed pair, whatever the batch holds.
PyObject* dlpack_device(PyObject*, PyObject*) { return Py_BuildValue("(ii)", 1, 0); }

// `package.attribute`, importing the package on first use so that importing vantora
// loads none of them; nullptr with the exception set when either fails.
Ref imported(const char* package, const char* attribute) {
  // PyImport_Import goes through the current import machinery, so a package already imported is
  // taken from sys.modules.
  Ref name = Ref::steal(PyUnicode_FromString(package));
  if (!name) return {};
  Ref module = Ref::steal(PyImport_Import(name.get()));
  if (!module) return {};
  return Ref::steal(PyObject_GetAttrString(module.get(), attribute));
}

// Calls `package.function(self)`; nullptr with the exception set when either fails.
Ref convert_with(PyObject* self, const char* package, const char* function) {
  Ref callable = imported(package, function);
  if (!callable) return {};
  return Ref::steal(PyObject_CallOneArg(callable.get(), self));
}

PyObject* dlpack(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__dlpack__", {"stream", "_max_version", "_dl_device", "_copy"}, 0};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    // Only stream is passed on, and a missing stream becomes None; the other DLPack arguments are
    // accepted and ignored.
    PyObject* stream = arguments->raw(0) != nullptr ? arguments->raw(0) : Py_None;
    const std::pair<const char*, const char*> delegates[] = {{"pyarrow", "record_batch"},
                                                             {"polars", "from_arrow"}};
    // pyarrow is tried before polars; each one converts the wrapper, and the result is asked for
    // its own __dlpack__.
    for (const auto& [package, function] : delegates) {
      Ref name = Ref::steal(PyUnicode_FromString(package));
      if (!name) return nullptr;
      Ref module = Ref::steal(PyImport_Import(name.get()));
      if (!module) {
        PyErr_Clear();  // package missing: try the next delegate
        continue;
      }
      Ref converter = Ref::steal(PyObject_GetAttrString(module.get(), function));
      // A package that imports but lacks the converter is an error, not a reason to try the next
      // one.
      if (!converter) return nullptr;
      Ref converted = Ref::steal(PyObject_CallOneArg(converter.get(), self));
      if (!converted) return nullptr;  // a conversion error propagates
      Ref method = Ref::steal(PyObject_GetAttrString(converted.get(), "__dlpack__"));
      // A result with no __dlpack__, or whose __dlpack__ raises, has its error cleared and falls
      // through to the next delegate.
      Ref tensor = method ? Ref::steal(PyObject_CallOneArg(method.get(), stream)) : Ref{};
      if (tensor) return tensor.release();
      PyErr_Clear();
    }
    // Reached when neither delegate produced a tensor, including when both packages are installed
    // but neither result could export.
    return raise_value_error("DLPack requer 'pyarrow' ou 'polars' instalado no ambiente Python");
  });
}

PyObject* to_pyarrow(PyObject* self, PyObject*) {
  // pyarrow.record_batch is given the wrapper itself, which offers the Arrow C array interface.
  return guarded([&]() -> PyObject* { return convert_with(self, "pyarrow", "record_batch").release(); });
}

PyObject* to_polars(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    Ref converted = convert_with(self, "polars", "from_arrow");
    if (!converted) return nullptr;
    // Current polars reads an object offering __arrow_c_array__ as one struct Series;
    // its fields are the batch's columns, so unnesting gives the DataFrame (no copy).
    if (PyObject_HasAttrString(converted.get(), "struct") &&
        !PyObject_HasAttrString(converted.get(), "columns")) {
      Ref accessor = Ref::steal(PyObject_GetAttrString(converted.get(), "struct"));
      if (!accessor) return nullptr;
      return PyObject_CallMethod(accessor.get(), "unnest", nullptr);
    }
    // Anything else, a DataFrame included, is returned as polars gave it.
    return converted.release();
  });
}

PyObject* export_fair_manifest(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"export_fair_manifest", {"path"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view path;
    if (!arguments || !arguments->path(0, &path)) return nullptr;
    const FairManifest* manifest = state(self).manifest.get();
    // Without a manifest there is nothing to export, and the ValueError carries
    // kNoManifestMessage.
    if (manifest == nullptr) return raise_value_error(kNoManifestMessage);
    // Errors from writing come back as ValueError carrying the core error's detail.
    Status written = vantora::export_fair_manifest(*manifest, std::filesystem::path(path));
    if (!written.ok()) return raise_value_error(written.error().detail());
    Py_RETURN_NONE;
  });
}

PyObject* to_pandas(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"to_pandas", {"arrow_dtypes"}, 0};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    bool arrow_dtypes = false;
    // arrow_dtypes defaults to false when it is not passed.
    if (!arguments || !arguments->flag(0, &arrow_dtypes)) return nullptr;
    // The conversion goes through a pyarrow RecordBatch built from the wrapper, and then through
    // that batch's own to_pandas.
    Ref batch = convert_with(self, "pyarrow", "record_batch");
    if (!batch) return nullptr;
    Ref convert = Ref::steal(PyObject_GetAttrString(batch.get(), "to_pandas"));
    if (!convert) return nullptr;
    Ref keywords = Ref::steal(PyDict_New());
    if (!keywords) return nullptr;
    if (arrow_dtypes) {
      // With arrow_dtypes, pandas.ArrowDtype is passed as types_mapper, so the columns get
      // Arrow-backed dtypes.
      Ref arrow_dtype = imported("pandas", "ArrowDtype");
      if (!arrow_dtype || PyDict_SetItemString(keywords.get(), "types_mapper", arrow_dtype.get()) < 0) {
        return nullptr;
      }
    }
    // PyObject_Call needs a tuple even with no positional arguments; an empty keyword dict leaves
    // to_pandas at its defaults.
    Ref no_arguments = Ref::steal(PyTuple_New(0));
    if (!no_arguments) return nullptr;
    return PyObject_Call(convert.get(), no_arguments.get(), keywords.get());
  });
}

PyObject* write_parquet(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"write_parquet", {"path"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view path;
    if (!arguments || !arguments->path(0, &path)) return nullptr;
    // A wrapper without a manifest (none comes from an ingestion) is written without one.
    std::optional<std::string> provenance;
    // The manifest is serialised while the lock is still held; a failure to build it stops the
    // call before the write starts.
    if (const FairManifest* manifest = state(self).manifest.get()) {
      Result<std::string> document = fair_manifest_document(*manifest);
      if (!document.ok()) return raise_value_error(document.error().detail());
      provenance = std::move(document).value();
    }
    const std::filesystem::path target(path);
    Status written = ok_status();
    // The Parquet write runs with the lock released; it is given only C++ values: the batch, the
    // optional document and the path.
    Py_BEGIN_ALLOW_THREADS
    written = write_parquet_with_provenance(*state(self).batch, provenance, target);
    Py_END_ALLOW_THREADS
    if (!written.ok()) return raise_value_error(written.error().detail());
    Py_RETURN_NONE;
  });
}

// len() gives the row count, narrowed from 64-bit num_rows to Py_ssize_t.
Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(state(self).batch->num_rows()); }

// RecordBatchWrapper(source='ftp://.../RDAC2203.dbc', num_rows=1234, num_columns=21):
// the source is the primary location the manifest records, None without a manifest.
PyObject* represent(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const WrapperState& wrapper = state(self);
    Ref source = Ref::borrow(Py_None);
    if (wrapper.manifest != nullptr && !wrapper.manifest->sources.empty()) {
      const std::string& uri = wrapper.manifest->sources.front().uri;
      source = Ref::steal(PyUnicode_FromStringAndSize(uri.data(), static_cast<Py_ssize_t>(uri.size())));
      if (!source) return nullptr;
    }
    // %R inserts repr(source), so a uri appears quoted and a missing one appears as None.
    return PyUnicode_FromFormat("RecordBatchWrapper(source=%R, num_rows=%lld, num_columns=%d)", source.get(),
                                static_cast<long long>(wrapper.batch->num_rows()), wrapper.batch->num_columns());
  });
}

PyGetSetDef wrapper_properties[] = {
    {"num_rows", num_rows_get, nullptr, docs::kNumRows, nullptr},
    {"num_columns", num_columns_get, nullptr, docs::kNumColumns, nullptr},
    {"files", files_get, nullptr, docs::kFiles, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrapper_methods[] = {
    {"column_names", column_names, METH_NOARGS, docs::kColumnNames},
    {"to_arrow_pointers", to_arrow_pointers, METH_NOARGS, docs::kToArrowPointers},
    {"__arrow_c_schema__", arrow_c_schema, METH_NOARGS, docs::kArrowCSchema},
    {"__arrow_c_array__", as_method(arrow_c_array), METH_FASTCALL | METH_KEYWORDS, docs::kArrowCArray},
    {"__dlpack_device__", dlpack_device, METH_NOARGS, docs::kDlpackDevice},
    {"__dlpack__", as_method(dlpack), METH_FASTCALL | METH_KEYWORDS, docs::kDlpack},
    {"to_pyarrow", to_pyarrow, METH_NOARGS, docs::kToPyarrow},
    {"to_polars", to_polars, METH_NOARGS, docs::kToPolars},
    {"export_fair_manifest", as_method(export_fair_manifest), METH_FASTCALL | METH_KEYWORDS,
     docs::kExportFairManifest},
    {"__arrow_c_stream__", as_method(arrow_c_stream), METH_FASTCALL | METH_KEYWORDS, docs::kArrowCStream},
    {"to_pandas", as_method(to_pandas), METH_FASTCALL | METH_KEYWORDS, docs::kToPandas},
    {"write_parquet", as_method(write_parquet), METH_FASTCALL | METH_KEYWORDS, docs::kWriteParquet},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* create_wrapper_type() {
  // Py_mp_length gives len(), and with refuse_construction as tp_new Python code cannot build a
  // wrapper; make_record_batch_wrapper makes them.
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(docs::kWrapperClass)},
      {Py_mp_length, reinterpret_cast<void*>(length)},
      {Py_tp_repr, reinterpret_cast<void*>(represent)},
      {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<WrapperState>)},
      {Py_tp_methods, wrapper_methods},
      {Py_tp_getset, wrapper_properties},
      {0, nullptr},
  };
  PyType_Spec type_spec = {"vantora.RecordBatchWrapper", sizeof(Boxed<WrapperState>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
}

// Registering by name lets registered_type("RecordBatchWrapper") find the type once module
// creation has built it.
const ClassRegistrar kWrapperClass{"RecordBatchWrapper", create_wrapper_type};

}  // namespace

// One dict per file asked for: path, status, rows, bytes, and error for a file not read.
PyObject* file_reports(const std::vector<FileReport>& files) {
  // The list is sized up front and each slot is filled with PyList_SET_ITEM, which takes the
  // dict's reference; an early return drops the partly filled list.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(files.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileReport& file = files[i];
    const std::pair<const char*, Ref> items[] = {
        {"path", Ref::steal(PyUnicode_FromStringAndSize(file.path.data(), static_cast<Py_ssize_t>(file.path.size())))},
        {"status", Ref::steal(PyUnicode_FromString(status_text(file.status)))},
        {"rows", Ref::steal(PyLong_FromLongLong(file.rows))},
        {"bytes", Ref::steal(PyLong_FromUnsignedLongLong(file.bytes))},
    };
    Ref entry = dict_of(items);
    if (!entry) return nullptr;
    // Only a file not read cleanly, absent or failed, gets an error key.
    if (file.status != FileReport::Status::kOk) {
      // The error text is decoded with replace, so bytes that are not UTF-8 become replacement
      // characters instead of failing the call.
      Ref error = Ref::steal(PyUnicode_DecodeUTF8(file.error.data(), static_cast<Py_ssize_t>(file.error.size()),
                                                  "replace"));
      if (!error || PyDict_SetItemString(entry.get(), "error", error.get()) < 0) return nullptr;
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  return list.release();
}


PyObject* make_record_batch_wrapper(std::shared_ptr<arrow::RecordBatch> batch,
                                    std::shared_ptr<const FairManifest> manifest,
                                    std::vector<FileReport> files) {
  // The type is looked up on each call; until module creation has registered it, raise_panic
  // reports it missing.
  PyTypeObject* type = registered_type("RecordBatchWrapper");
  if (type == nullptr) return raise_panic("RecordBatchWrapper não registrado");
  return box_new(type, WrapperState{std::move(batch), std::move(manifest), std::move(files)});
}

std::shared_ptr<arrow::RecordBatch> wrapper_batch(PyObject* object, const char* function,
                                                  const char* argument) {
  PyTypeObject* type = registered_type("RecordBatchWrapper");
  // An unregistered type and a wrong object give the same TypeError, naming the function, the
  // argument and the object's type.
  if (type == nullptr || !PyObject_TypeCheck(object, type)) {
    raise_type_error(std::string(function) + "(): argument '" + argument +
                     "' must be RecordBatchWrapper, not " + Py_TYPE(object)->tp_name);
    return nullptr;
  }
  // The batch is shared with the wrapper, not copied.
  return state(object).batch;
}

}  // namespace vantora::py
