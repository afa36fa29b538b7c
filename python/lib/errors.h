// How failures cross into Python: CoreError as one of the module's exception classes
// (all ValueError subclasses), surface messages as ValueError, internal faults as the
// binding's panic exception.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string_view>

#include "core/domain/error.h"

namespace vantora::py {

// Adds the module's exception classes (VantoraError, then InvalidRequest,
// FileNotPublished, SourceUnavailable and CorruptPayload beneath it) to `module`, in that
// order; returns false with an exception set.
bool add_exception_classes(PyObject* module);

// Raises the CoreError's class with its display text; returns nullptr for `return raise(...)`.
PyObject* raise_core_error(const CoreError& error);
// Raises ValueError with a message of the surface's own (no kind prefix).
PyObject* raise_value_error(std::string_view message);
// Raises InvalidRequest with a message of the surface's own (no kind prefix).
PyObject* raise_invalid_request(std::string_view message);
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
