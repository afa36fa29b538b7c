// Python objects that hold one C++ value, on heap types built with PyType_FromSpec.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <string>
#include <utility>

#include "python/lib/errors.h"

namespace vantora::py {

template <typename T>
struct Boxed {
  PyObject_HEAD
  T value;
};

template <typename T>
T& unbox(PyObject* self) {
  return reinterpret_cast<Boxed<T>*>(self)->value;
}

// Allocates an instance of `type` holding `value` (moved in; T's move must not throw).
template <typename T>
PyObject* box_new(PyTypeObject* type, T value) {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&reinterpret_cast<Boxed<T>*>(self)->value) T(std::move(value));
  return self;
}

template <typename T>
void box_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  unbox<T>(self).~T();
  type->tp_free(self);
  Py_DECREF(type);  // instances of heap types own a reference to their type
}

// tp_new of classes that Python cannot instantiate.
PyObject* refuse_construction(PyTypeObject* type, PyObject* args, PyObject* kwargs);

}  // namespace vantora::py
