// RecordBatchWrapper: hands its batch to Arrow consumers without copying.
#include "python/wrapper.h"

#include <string>

#include <arrow/c/bridge.h>
#include <arrow/type.h>
#include <arrow/record_batch.h>

#include "core/infrastructure/provenance/fair_manifest.h"
#include "python/lib/args.h"
#include "python/lib/capsules.h"
#include "python/lib/errors.h"
#include "python/lib/object.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

struct WrapperState {
  std::shared_ptr<arrow::RecordBatch> batch;
  std::shared_ptr<const FairManifest> manifest;
};

const WrapperState& state(PyObject* self) { return unbox<WrapperState>(self); }

// The batch as exported: one struct array of the columns; schema-level metadata dropped.
struct Exported {
  ArrowArray array{};
  ArrowSchema schema{};
};

// Takes new references to the schema and columns (no buffer is copied). Only the
// schema export can fail; the array is released before the failure is reported.
Result<Exported> prepare_export(const arrow::RecordBatch& batch) {
  Exported exported;
  std::shared_ptr<arrow::RecordBatch> plain = batch.ReplaceSchemaMetadata(nullptr);
  arrow::Status status = arrow::ExportRecordBatch(*plain, &exported.array, nullptr);
  if (!status.ok()) return CoreError::analytical_transform(status.message());
  status = arrow::ExportSchema(*plain->schema(), &exported.schema);
  if (!status.ok()) {
    exported.array.release(&exported.array);
    return CoreError::analytical_transform(status.message());
  }
  return exported;
}

PyObject* num_rows_get(PyObject* self, void*) {
  return PyLong_FromLongLong(state(self).batch->num_rows());
}

PyObject* num_columns_get(PyObject* self, void*) {
  return PyLong_FromLong(state(self).batch->num_columns());
}

PyObject* column_names(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const arrow::Schema& schema = *state(self).batch->schema();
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
    if (!schema) {
      exported->array.release(&exported->array);
      return nullptr;
    }
    Ref array = Ref::steal(array_capsule(&exported->array));
    if (!array) return nullptr;
    return PyTuple_Pack(2, schema.get(), array.get());
  });
}

PyObject* arrow_c_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__arrow_c_stream__", {"requested_schema"}, 0};
    if (!Arguments::parse(signature, args, nargs, kwnames)) return nullptr;
    std::shared_ptr<arrow::RecordBatch> plain = state(self).batch->ReplaceSchemaMetadata(nullptr);
    auto reader = arrow::RecordBatchReader::Make({plain}, plain->schema());
    if (!reader.ok()) return raise_value_error("Falha ao gerar stream FFI: " + reader.status().message());
    ArrowArrayStream stream{};
    arrow::Status status = arrow::ExportRecordBatchReader(*reader, &stream);
    if (!status.ok()) return raise_value_error("Falha ao gerar stream FFI: " + status.message());
    return stream_capsule(&stream);
  });
}

PyObject* dlpack_device(PyObject*, PyObject*) { return Py_BuildValue("(ii)", 1, 0); }

// Calls `package.function(self)`; nullptr with the exception set when either fails.
Ref convert_with(PyObject* self, const char* package, const char* function) {
  Ref name = Ref::steal(PyUnicode_FromString(package));
  if (!name) return {};
  Ref module = Ref::steal(PyImport_Import(name.get()));
  if (!module) return {};
  Ref callable = Ref::steal(PyObject_GetAttrString(module.get(), function));
  if (!callable) return {};
  return Ref::steal(PyObject_CallOneArg(callable.get(), self));
}

PyObject* dlpack(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"__dlpack__", {"stream", "_max_version", "_dl_device", "_copy"}, 0};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    PyObject* stream = arguments->raw(0) != nullptr ? arguments->raw(0) : Py_None;
    const std::pair<const char*, const char*> delegates[] = {{"pyarrow", "record_batch"},
                                                             {"polars", "from_arrow"}};
    for (const auto& [package, function] : delegates) {
      Ref name = Ref::steal(PyUnicode_FromString(package));
      if (!name) return nullptr;
      Ref module = Ref::steal(PyImport_Import(name.get()));
      if (!module) {
        PyErr_Clear();  // package missing: try the next delegate
        continue;
      }
      Ref converter = Ref::steal(PyObject_GetAttrString(module.get(), function));
      if (!converter) return nullptr;
      Ref converted = Ref::steal(PyObject_CallOneArg(converter.get(), self));
      if (!converted) return nullptr;  // a conversion error propagates
      Ref method = Ref::steal(PyObject_GetAttrString(converted.get(), "__dlpack__"));
      Ref tensor = method ? Ref::steal(PyObject_CallOneArg(method.get(), stream)) : Ref{};
      if (tensor) return tensor.release();
      PyErr_Clear();
    }
    return raise_value_error("DLPack requer 'pyarrow' ou 'polars' instalado no ambiente Python");
  });
}

PyObject* to_pyarrow(PyObject* self, PyObject*) {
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
    if (manifest == nullptr) return raise_value_error(kNoManifestMessage);
    Status written = vantora::export_fair_manifest(*manifest, std::filesystem::path(path));
    if (!written.ok()) return raise_value_error(written.error().detail());
    Py_RETURN_NONE;
  });
}

PyGetSetDef wrapper_properties[] = {
    {"num_rows", num_rows_get, nullptr, "Quantidade de linhas contidas no lote colunar.", nullptr},
    {"num_columns", num_columns_get, nullptr, "Quantidade de colunas contidas no lote colunar.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrapper_methods[] = {
    {"column_names", column_names, METH_NOARGS,
     "column_names($self)\n--\n\nNomes de todos os campos/colunas do lote."},
    {"to_arrow_pointers", to_arrow_pointers, METH_NOARGS,
     "to_arrow_pointers($self)\n--\n\n"
     "Retorna os endereços de memória brutos (array_ptr, schema_ptr) para a C Data Interface."},
    {"__arrow_c_schema__", arrow_c_schema, METH_NOARGS,
     "__arrow_c_schema__($self)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna o schema do lote em um PyCapsule ('arrow_schema')."},
    {"__arrow_c_array__", as_method(arrow_c_array), METH_FASTCALL | METH_KEYWORDS,
     "__arrow_c_array__($self, _requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna a tupla (schema, array) em PyCapsules para consumo "
     "Zero-Copy."},
    {"__dlpack_device__", dlpack_device, METH_NOARGS,
     "__dlpack_device__($self)\n--\n\nRetorna o dispositivo DLPack (1 = kDLCPU, 0 = device_id)."},
    {"__dlpack__", as_method(dlpack), METH_FASTCALL | METH_KEYWORDS,
     "__dlpack__($self, stream=None, _max_version=None, _dl_device=None, _copy=None)\n--\n\n"
     "Implementação do protocolo DLPack para interoperabilidade com PyTorch e tensores sem "
     "cópia."},
    {"to_pyarrow", to_pyarrow, METH_NOARGS,
     "to_pyarrow($self)\n--\n\n"
     "Converte diretamente o RecordBatch para um objeto PyArrow RecordBatch via Arrow PyCapsule."},
    {"to_polars", to_polars, METH_NOARGS,
     "to_polars($self)\n--\n\n"
     "Converte diretamente o RecordBatch para um DataFrame Polars via Arrow PyCapsule."},
    {"export_fair_manifest", as_method(export_fair_manifest), METH_FASTCALL | METH_KEYWORDS,
     "export_fair_manifest($self, path)\n--\n\n"
     "Exporta o manifesto FAIR W3C PROV-O em formato JSON-LD para o caminho de arquivo "
     "fornecido."},
    {"__arrow_c_stream__", as_method(arrow_c_stream), METH_FASTCALL | METH_KEYWORDS,
     "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna um fluxo ('arrow_array_stream') com o lote para "
     "consumo Zero-Copy."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* create_wrapper_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Wrapper colunar para RecordBatch com exportação Arrow Zero-Copy "
                                    "(PyCapsule / C Data Interface / DLPack).")},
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

const ClassRegistrar kWrapperClass{"RecordBatchWrapper", create_wrapper_type};

}  // namespace

PyObject* make_record_batch_wrapper(std::shared_ptr<arrow::RecordBatch> batch,
                                    std::shared_ptr<const FairManifest> manifest) {
  PyTypeObject* type = registered_type("RecordBatchWrapper");
  if (type == nullptr) return raise_panic("RecordBatchWrapper não registrado");
  return box_new(type, WrapperState{std::move(batch), std::move(manifest)});
}

std::shared_ptr<arrow::RecordBatch> wrapper_batch(PyObject* object, const char* function,
                                                  const char* argument) {
  PyTypeObject* type = registered_type("RecordBatchWrapper");
  if (type == nullptr || !PyObject_TypeCheck(object, type)) {
    raise_type_error(std::string(function) + "(): argument '" + argument +
                     "' must be RecordBatchWrapper, not " + Py_TYPE(object)->tp_name);
    return nullptr;
  }
  return state(object).batch;
}

}  // namespace vantora::py
