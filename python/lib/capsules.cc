/*
 * Wraps Arrow C Data Interface structures in PyCapsules that own them. make_capsule moves each
 * structure into a heap block and marks the caller's copy released. The capsule's destructor
 * releases the contents only if no consumer has imported them, then frees the block.
 */
#include "python/lib/capsules.h"

#include <memory>

namespace vantora::py {

namespace {

constexpr const char* kSchemaName = "arrow_schema";
constexpr const char* kArrayName = "arrow_array";
constexpr const char* kStreamName = "arrow_array_stream";

// The name comes in as a pointer to a namespace-scope constant, because a string literal cannot be
// a template argument but such an address can.
template <typename Structure, const char* const* kName>
void release_if_unimported(PyObject* capsule) {
  auto* owned = static_cast<Structure*>(PyCapsule_GetPointer(capsule, *kName));
  if (owned == nullptr) {
    PyErr_WriteUnraisable(capsule);
    return;
  }
  if (owned->release != nullptr) owned->release(owned);
  delete owned;
}

template <typename Structure, const char* const* kName>
PyObject* make_capsule(Structure* exported) {
  auto owned = std::make_unique<Structure>(*exported);
  // A null release marks the caller's structure as moved, so the caller does not release the
  // contents a second time.
  exported->release = nullptr;  // moved: the capsule owns the contents now
  PyObject* capsule = PyCapsule_New(owned.get(), *kName, release_if_unimported<Structure, kName>);
  if (capsule == nullptr) {
    // On failure the contents are released here, and unique_ptr frees the block.
    if (owned->release != nullptr) owned->release(owned.get());
    return nullptr;
  }
  owned.release();
  return capsule;
}

}  // namespace

PyObject* schema_capsule(ArrowSchema* exported) {
  return make_capsule<ArrowSchema, &kSchemaName>(exported);
}
PyObject* array_capsule(ArrowArray* exported) {
  return make_capsule<ArrowArray, &kArrayName>(exported);
}
PyObject* stream_capsule(ArrowArrayStream* exported) {
  return make_capsule<ArrowArrayStream, &kStreamName>(exported);
}

}  // namespace vantora::py
