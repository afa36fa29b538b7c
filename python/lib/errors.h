// How failures cross into Python: CoreError as ValueError, surface messages as
// ValueError, internal faults as the binding's panic exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string_view>

#include "core/domain/error.h"

namespace vantora::py {

// Raises ValueError with the error's display text; returns nullptr for `return raise(...)`.
PyObject* raise_core_error(const CoreError& error);
// Raises ValueError with a message of the surface's own (no kind prefix).
PyObject* raise_value_error(std::string_view message);
// Raises TypeError with `message`.
PyObject* raise_type_error(std::string_view message);
// Raises the panic exception (derived from BaseException) for a violated invariant.
PyObject* raise_panic(std::string_view message);

// Runs an entry point's body; a C++ exception escaping it becomes MemoryError or a panic.
template <typename Body>
PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& fault) {
    return raise_panic(fault.what());
  } catch (...) {
    return raise_panic("falha interna desconhecida");
  }
}

}  // namespace vantora::py
