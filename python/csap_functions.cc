// Python entry points of the CSAP classification.
#include "core/domain/analytics/csap.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/convert.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// Shared by both entry points: parses the single parameter named cid, given by position or
// keyword, and hands its text back through cid; false means either the parse or the text
// conversion failed.
bool read_cid(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
              std::string_view* cid) {
  const Signature signature{function, {"cid"}, 1};
  auto arguments = Arguments::parse(signature, args, nargs, kwnames);
  // The && skips text() when parse yields nothing. Callers turn false into a nullptr return, which
  // CPython treats as a raised exception.
  return arguments && arguments->text(0, cid);
}

PyObject* classify_cid10_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::string_view cid;
    if (!read_cid("classify_cid10", args, nargs, kwnames, &cid)) return nullptr;
    const CsapGroupId group = classify_cid10(cid);
    // The kNotCsap sentinel becomes Python None. Any other group id comes back as an int; for
    // example, "J45.9" gives 7, per the docstring.
    if (group == kNotCsap) Py_RETURN_NONE;
    return PyLong_FromLong(group);
  });
}

PyObject* is_csap_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::string_view cid;
    if (!read_cid("is_csap", args, nargs, kwnames, &cid)) return nullptr;
    return to_python_bool(is_csap(cid));
  });
}

// The METH_FASTCALL | METH_KEYWORDS flags must match the entry's (self, args, nargs, kwnames)
// shape.
const FunctionRegistrar kClassifyCid10{{
    "classify_cid10", as_method(classify_cid10_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kClassifyCid10}};
const FunctionRegistrar kIsCsap{{
    "is_csap", as_method(is_csap_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kIsCsap}};

}  // namespace
}  // namespace vantora::py
