// Python entry points of the clinical code maps, the drug codes and the SIGTAP codes.
#include "core/domain/transforms/atc.h"
#include "core/domain/transforms/ontology.h"
#include "core/domain/transforms/sigtap.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/convert.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"

namespace vantora::py {
namespace {

// Every function here takes one text argument; `Body` turns it into the Python result.
template <const char* kName, const char* kParam, typename Body>
PyObject* one_text_argument(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body body) {
  return guarded([&]() -> PyObject* {
    // The signature is static per template instantiation, so each kName and kParam pair builds its
    // signature only once.
    static const Signature signature{kName, {kParam}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view text;
    // The `||` short-circuits: a failed parse skips the text read, and either failure returns
    // nullptr before `body` runs.
    if (!arguments || !arguments->text(0, &text)) return nullptr;
    return body(text);
  });
}

// For each function, defines the name and parameter arrays used as template arguments and an entry
// with the fast-call signature; the entry ignores its first parameter. `expression` sees the
// argument as `text`.
#define VANTORA_TEXT_FUNCTION(name, param, expression)                                      \
  constexpr char k_##name[] = #name;                                                         \
  constexpr char k_##name##_param[] = param;                                                 \
  PyObject* name##_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
    return one_text_argument<k_##name, k_##name##_param>(                                    \
        args, nargs, kw, [](std::string_view text) -> PyObject* { return expression; });     \
  }

// The six mappings return their result through to_python; the two procedure predicates below go
// through to_python_bool instead.
VANTORA_TEXT_FUNCTION(map_icd9_to_icd10, "icd9", to_python(vantora::map_icd9_to_icd10(text)))
VANTORA_TEXT_FUNCTION(map_icd10_to_icd9, "icd10", to_python(vantora::map_icd10_to_icd9(text)))
VANTORA_TEXT_FUNCTION(map_icd10_to_icd11, "icd10", to_python(vantora::map_icd10_to_icd11(text)))
VANTORA_TEXT_FUNCTION(map_icd10_to_snomed, "icd10", to_python(vantora::map_icd10_to_snomed(text)))
VANTORA_TEXT_FUNCTION(lookup_atc, "atc_code", to_python(vantora::lookup_atc(text)))
VANTORA_TEXT_FUNCTION(map_atc_to_rxnorm, "atc_code", to_python(vantora::map_atc_to_rxnorm(text)))
VANTORA_TEXT_FUNCTION(is_dialysis_procedure, "code", to_python_bool(vantora::is_dialysis_procedure(text)))
VANTORA_TEXT_FUNCTION(is_amputation_procedure, "code",
                      to_python_bool(vantora::is_amputation_procedure(text)))

PyObject* parse_sigtap(std::string_view text) {
  // A parse failure becomes the Python exception for the core error. A success becomes a tuple of
  // five ints in the order group, subgroup, organisation form, sequential, check digit.
  Result<SigtapCode> parsed = vantora::parse_sigtap_code(text);
  if (!parsed.ok()) return raise_core_error(parsed.error());
  return Py_BuildValue("(iiiii)", parsed->group, parsed->subgroup, parsed->organisation_form,
                       parsed->sequential, parsed->check_digit);
}
// The macro's expression is parse_sigtap, which holds the two-step body written out above.
VANTORA_TEXT_FUNCTION(parse_sigtap_code, "code", parse_sigtap(text))

#undef VANTORA_TEXT_FUNCTION

#define VANTORA_REGISTER(name, doc)                                                          \
  const FunctionRegistrar k_register_##name{{#name, as_method(name##_entry),              \
                                             METH_FASTCALL | METH_KEYWORDS, doc}};

VANTORA_REGISTER(map_icd9_to_icd10, docs::kMapIcd9ToIcd10)
VANTORA_REGISTER(map_icd10_to_icd9, docs::kMapIcd10ToIcd9)
VANTORA_REGISTER(map_icd10_to_icd11, docs::kMapIcd10ToIcd11)
VANTORA_REGISTER(map_icd10_to_snomed, docs::kMapIcd10ToSnomed)
VANTORA_REGISTER(is_amputation_procedure, docs::kIsAmputationProcedure)
VANTORA_REGISTER(is_dialysis_procedure, docs::kIsDialysisProcedure)
VANTORA_REGISTER(parse_sigtap_code, docs::kParseSigtapCode)
VANTORA_REGISTER(lookup_atc, docs::kLookupAtc)
VANTORA_REGISTER(map_atc_to_rxnorm, docs::kMapAtcToRxnorm)

#undef VANTORA_REGISTER

}  // namespace
}  // namespace vantora::py
