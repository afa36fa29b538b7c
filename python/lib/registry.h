// Entry points announce themselves here from the file that defines them; the module
// file then adds them in the module's fixed order.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>
#include <vector>

namespace vantora::py {

using TypeFactory = PyTypeObject* (*)();  // returns a new reference or nullptr

struct ClassEntry {
  const char* name;
  TypeFactory create;
};

std::vector<PyMethodDef>& function_entries();
std::vector<ClassEntry>& class_entries();

// Static registrars: `const FunctionRegistrar kRegistered{{"name", ..., METH_FASTCALL | ...}};`
struct FunctionRegistrar {
  explicit FunctionRegistrar(PyMethodDef definition) { function_entries().push_back(definition); }
};
struct ClassRegistrar {
  ClassRegistrar(const char* name, TypeFactory create) { class_entries().push_back({name, create}); }
};

// The heap type of a registered class, created when the module was initialised
// (borrowed; nullptr before initialisation or for an unknown name).
PyTypeObject* registered_type(std::string_view name);
void remember_type(std::string_view name, PyTypeObject* type);

// Casts a fastcall-with-keywords entry point for a PyMethodDef.
template <typename Function>
PyCFunction as_method(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace vantora::py
