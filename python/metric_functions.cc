// Python entry points of the burden and economic metrics.
#include "core/domain/transforms/burden.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// compute_apvp reports no error of its own, so the only failures here are in argument parsing.
PyObject* compute_apvp_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"compute_apvp", {"ages", "cutoff_age"}, 1};
    // A failed parse leaves arguments empty with an exception set, and the check below returns
    // before any accessor runs.
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::vector<std::uint16_t> ages;
    std::optional<std::uint16_t> cutoff_age;
    if (!arguments || !arguments->u16_sequence(0, &ages) || !arguments->optional_u16(1, &cutoff_age)) {
      return nullptr;
    }
    // The total is returned as a Python int built from an unsigned 64-bit value.
    return PyLong_FromUnsignedLongLong(vantora::compute_apvp(ages, cutoff_age));
  });
}

PyObject* compute_apvp_rate_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"compute_apvp_rate", {"total_apvp", "population"}, 2};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::uint64_t total_apvp = 0;
    std::uint64_t population = 0;
    if (!arguments || !arguments->u64(0, &total_apvp) || !arguments->u64(1, &population)) {
      return nullptr;
    }
    // A refused input comes back as a Result error. raise_core_error maps it to one of the
    // module's classes, such as InvalidRequest for a validation error.
    Result<double> rate = vantora::compute_apvp_rate(total_apvp, population);
    if (!rate.ok()) return raise_core_error(rate.error());
    return PyFloat_FromDouble(*rate);
  });
}

// All three arguments are required floats, read in the order they are named.
PyObject* compute_roi_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{
        "compute_roi", {"avoidable_cost", "investment", "attributable_fraction"}, 3};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    double avoidable_cost = 0;
    double investment = 0;
    double attributable_fraction = 0;
    if (!arguments || !arguments->f64(0, &avoidable_cost) || !arguments->f64(1, &investment) ||
        !arguments->f64(2, &attributable_fraction)) {
      return nullptr;
    }
    // As with the rate, a core refusal becomes a Python exception instead of a float.
    Result<double> roi = vantora::compute_roi(avoidable_cost, investment, attributable_fraction);
    if (!roi.ok()) return raise_core_error(roi.error());
    return PyFloat_FromDouble(*roi);
  });
}

// Each registrar adds its entry at static initialisation, and the module then exposes it under the
// given name.
const FunctionRegistrar kComputeApvp{{
    "compute_apvp", as_method(compute_apvp_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kComputeApvp}};
const FunctionRegistrar kComputeApvpRate{{
    "compute_apvp_rate", as_method(compute_apvp_rate_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kComputeApvpRate}};
const FunctionRegistrar kComputeRoi{{
    "compute_roi", as_method(compute_roi_entry), METH_FASTCALL | METH_KEYWORDS,
    docs::kComputeRoi}};

}  // namespace
}  // namespace vantora::py
