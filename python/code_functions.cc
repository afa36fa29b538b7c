// Python entry points of the clinical code maps, the drug codes and the SIGTAP codes.
#include "core/domain/transforms/atc.h"
#include "core/domain/transforms/ontology.h"
#include "core/domain/transforms/sigtap.h"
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
    static const Signature signature{kName, {kParam}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view text;
    if (!arguments || !arguments->text(0, &text)) return nullptr;
    return body(text);
  });
}

#define VANTORA_TEXT_FUNCTION(name, param, expression)                                      \
  constexpr char k_##name[] = #name;                                                         \
  constexpr char k_##name##_param[] = param;                                                 \
  PyObject* name##_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) { \
    return one_text_argument<k_##name, k_##name##_param>(                                    \
        args, nargs, kw, [](std::string_view text) -> PyObject* { return expression; });     \
  }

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
  Result<SigtapCode> parsed = vantora::parse_sigtap_code(text);
  if (!parsed.ok()) return raise_core_error(parsed.error());
  return Py_BuildValue("(iiiii)", parsed->group, parsed->subgroup, parsed->organisation_form,
                       parsed->sequential, parsed->check_digit);
}
VANTORA_TEXT_FUNCTION(parse_sigtap_code, "code", parse_sigtap(text))

#undef VANTORA_TEXT_FUNCTION

#define VANTORA_REGISTER(name, signature, doc)                                           \
  const FunctionRegistrar k_register_##name{{#name, as_method(name##_entry),              \
                                             METH_FASTCALL | METH_KEYWORDS,               \
                                             #name signature "\n--\n\n" doc}};

VANTORA_REGISTER(map_icd9_to_icd10, "(icd9)",
                 "Mapeia código histórico CID-9 para o equivalente canônico na CID-10.")
VANTORA_REGISTER(map_icd10_to_icd9, "(icd10)",
                 "Mapeia código canônico CID-10 para o equivalente histórico na CID-9.")
VANTORA_REGISTER(map_icd10_to_icd11, "(icd10)",
                 "Mapeia um código de mortalidade ou morbidade da CID-10 para a CID-11.")
VANTORA_REGISTER(map_icd10_to_snomed, "(icd10)",
                 "Mapeia um código da CID-10 para o código de conceito SNOMED-CT (SCTID).")
VANTORA_REGISTER(is_amputation_procedure, "(code)",
                 "Verifica se um código do procedimento SIGTAP/SUS é uma amputação de membro.")
VANTORA_REGISTER(is_dialysis_procedure, "(code)",
                 "Verifica se um código do procedimento SIGTAP/SUS é terapia renal substitutiva "
                 "(diálise).")
VANTORA_REGISTER(parse_sigtap_code, "(code)",
                 "Faz parsing e validação estrutural de um código de procedimento SIGTAP de 10 "
                 "dígitos.")
VANTORA_REGISTER(lookup_atc, "(atc_code)", "Consulta a descrição e classe de um código ATC da OMS.")
VANTORA_REGISTER(map_atc_to_rxnorm, "(atc_code)",
                 "Mapeia um código ATC da OMS para o conceito RxNorm internacional.")

#undef VANTORA_REGISTER

}  // namespace
}  // namespace vantora::py
