// Python entry point of the municipality table shipped with the module.
#include <filesystem>
#include <optional>

#include "core/sources/reference/municipality_table.h"
#include "python/docstrings/functions.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"
#include "python/wrapper.h"

namespace vantora::py {
namespace {

// Where the table is installed, relative to the directory of the extension module's file;
// CMake puts it there both in the build tree and in the installed package.
constexpr const char* kTableDirectory = "vantora_data";
constexpr const char* kTableFile = "CADMUN.DBF";

// The directory of the module's file, or nullopt with the Python error set.
std::optional<std::filesystem::path> module_directory(PyObject* module) {
  Ref file = Ref::steal(PyModule_GetFilenameObject(module));
  if (!file) return std::nullopt;
  Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(file.get()));
  if (!encoded) return std::nullopt;
  return std::filesystem::path(PyBytes_AsString(encoded.get())).parent_path();
}

PyObject* municipalities_entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"municipalities", {}, 0};
    if (!Arguments::parse(signature, args, nargs, kwnames)) return nullptr;
    const std::optional<std::filesystem::path> directory = module_directory(module);
    if (!directory) return nullptr;
    auto table = read_municipality_table(*directory / kTableDirectory / kTableFile);
    if (!table.ok()) return raise_core_error(table.error());
    return make_record_batch_wrapper(std::move(*table), nullptr);
  });
}

const FunctionRegistrar kMunicipalities{{
    "municipalities", as_method(municipalities_entry), METH_FASTCALL | METH_KEYWORDS, docs::kMunicipalities}};

}  // namespace
}  // namespace vantora::py
