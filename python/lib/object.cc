/*
 * Raises TypeError naming the type by the part of its tp_name after the last dot.
 */
#include "python/lib/object.h"

namespace vantora::py {

PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
  const char* full_name = type->tp_name;
  const char* dot = std::strrchr(full_name, '.');
  return raise_type_error(std::string("No constructor defined for ") + (dot ? dot + 1 : full_name));
}

}  // namespace vantora::py
