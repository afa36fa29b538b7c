// The vantora extension module: creation and registration only.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "python/lib/errors.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// The module's functions and classes, in the order Python sees them added; the
// exception classes of errors.h follow them.
constexpr std::array<std::string_view, 23> kFunctionOrder = {
    "calculate_ibge_dv", "harmonize_ibge_code", "latlng_to_h3",       "latlng_to_s2",
    "coord_to_s2_cell",  "s2_cell_to_coord",    "compute_apvp",       "compute_apvp_rate",
    "classify_cid10",    "is_csap",             "map_icd9_to_icd10",  "map_icd10_to_icd9",
    "map_icd10_to_icd11", "map_icd10_to_snomed", "is_amputation_procedure",
    "is_dialysis_procedure", "parse_sigtap_code", "lookup_atc",       "map_atc_to_rxnorm",
    "compute_roi",       "municipalities",     "read_dbc",           "read_dbf",
};
constexpr std::array<std::string_view, 7> kClassOrder = {
    "Engine",
    "RecordBatchWrapper",
    "BatchStream",
    "HospitalMorbidityAccessor",
    "VitalStatisticsAccessor",
    "NotificationsAccessor",
    "GlobalClimateAccessor",
};

// Loaded as vantora._vantora and re-exported by the package's __init__.py, the module
// still calls itself "vantora": its functions then report __module__ "vantora", as its
// classes do, which is where users find them.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "vantora",
    "Módulo Python do Vantora.",
    // Single-phase initialisation with no per-module state. A size of 0 rather than -1
    // makes CPython call PyInit__vantora again on a re-import (after removal from
    // sys.modules, or from a subinterpreter) instead of copying the first module's
    // dictionary into a new object: that is what lets a re-import return the same
    // object and an import from another interpreter be refused.
    0,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Kept alive for the process: PyModule_AddFunctions keeps pointers into it.
std::vector<PyMethodDef>& ordered_functions() {
  static std::vector<PyMethodDef> ordered = [] {
    std::vector<PyMethodDef> result;
    for (std::string_view name : kFunctionOrder) {
      for (const PyMethodDef& entry : function_entries()) {
        if (name == entry.ml_name) result.push_back(entry);
      }
    }
    result.push_back({nullptr, nullptr, 0, nullptr});
    return result;
  }();
  return ordered;
}

PyObject* the_module = nullptr;
std::int64_t first_interpreter = -1;

PyObject* create_module() {
  Ref module = Ref::steal(PyModule_Create2(&module_definition, PYTHON_API_VERSION));
  if (!module) return nullptr;
  if (PyModule_AddStringConstant(module.get(), "__version__", "0.1.0") < 0) return nullptr;
  if (PyModule_AddFunctions(module.get(), ordered_functions().data()) < 0) return nullptr;
  for (std::string_view name : kClassOrder) {
    for (const ClassEntry& entry : class_entries()) {
      if (name != entry.name) continue;
      Ref type = Ref::steal(reinterpret_cast<PyObject*>(entry.create()));
      if (!type) return nullptr;
      remember_type(name, reinterpret_cast<PyTypeObject*>(type.get()));
      // PyModule_AddObjectRef keeps its own reference; the registry borrows the module's.
      if (PyModule_AddObjectRef(module.get(), entry.name, type.get()) < 0) return nullptr;
    }
  }
  // The exception classes come after the classes, so earlier names keep their places.
  if (!add_exception_classes(module.get())) return nullptr;
  return module.release();
}

}  // namespace
}  // namespace vantora::py

extern "C" PyMODINIT_FUNC PyInit__vantora() {
  using namespace vantora::py;
  const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (first_interpreter >= 0 && interpreter != first_interpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "vantora não suporta subinterpretadores: o módulo já foi carregado em outro "
                    "interpretador deste processo");
    return nullptr;
  }
  if (the_module != nullptr) {
    Py_INCREF(the_module);
    return the_module;
  }
  PyObject* module = create_module();
  if (module == nullptr) return nullptr;
  first_interpreter = interpreter;
  // The process keeps one reference so a later import returns this same object.
  Py_INCREF(module);
  the_module = module;
  return module;
}
