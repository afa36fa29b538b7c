// Python entry points of the IBGE municipality-code functions.
#include "core/domain/transforms/ibge.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// Reads the one required argument, code_6_digits, by position or keyword, and hands its UTF-8 text
// to calculate_ibge_dv.
PyObject* calculate_ibge_dv_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"calculate_ibge_dv", {"code_6_digits"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view code;
    // Either failure already has a Python exception set by the parser, so nullptr is returned as
    // is.
    if (!arguments || !arguments->text(0, &code)) return nullptr;
    Result<std::uint8_t> dv = calculate_ibge_dv(code);
    if (!dv.ok()) return raise_core_error(dv.error());
    // The check digit, held as uint8_t, becomes a Python int.
    return PyLong_FromLong(*dv);
  });
}

PyObject* harmonize_ibge_code_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"harmonize_ibge_code", {"raw_code"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view code;
    if (!arguments || !arguments->text(0, &code)) return nullptr;
    Result<std::string> harmonized = harmonize_ibge_code(code);
    if (!harmonized.ok()) return raise_core_error(harmonized.error());
    // The harmonized text is decoded as UTF-8 over its exact size, not up to a terminator.
    return PyUnicode_FromStringAndSize(harmonized->data(),
                                       static_cast<Py_ssize_t>(harmonized->size()));
  });
}

// A namespace-scope object, so its constructor runs at static initialization; the
// fastcall-with-keywords flags match the vector overload of Arguments::parse.
const FunctionRegistrar kCalculateIbgeDv{{
    "calculate_ibge_dv", as_method(calculate_ibge_dv_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kCalculateIbgeDv}};

const FunctionRegistrar kHarmonizeIbgeCode{{
    "harmonize_ibge_code", as_method(harmonize_ibge_code_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kHarmonizeIbgeCode}};

}  // namespace
}  // namespace vantora::py
