// Python entry point of the municipality table shipped with the module.
#include <filesystem>
#include <optional>

#include "core/sources/reference/municipality_table.h"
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
    "municipalities", as_method(municipalities_entry), METH_FASTCALL | METH_KEYWORDS,
    "municipalities()\n--\n\n"
    "Retorna a tabela de todos os municípios brasileiros, lida da tabela territorial CADMUN do DATASUS.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "Nenhum.\n"
    "\n"
    "Retorno\n"
    "-------\n"
    "RecordBatchWrapper com uma linha por código de município usado nos arquivos do DATASUS (5.652,\n"
    "incluindo códigos de município ignorado e códigos extintos): ibge7, ibge6, name, uf (sigla da\n"
    "UF), uf_code, status (situação na tabela: ATIVO, TRANS, IGNOR, EXTIN), in_use, capital,\n"
    "legal_amazon, border_strip, mesoregion_code, microregion_code, health_region_code, latitude,\n"
    "longitude, altitude_m, area_km2, year_installed, year_extinct e successor_ibge7.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "ValueError quando o arquivo da tabela, instalado junto com o módulo, não é encontrado ou não\n"
    "pode ser decodificado.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> municipios = vantora.municipalities().to_polars()\n"
    ">>> municipios.filter(pl.col(\"ibge7\") == \"3550308\")[\"name\"][0]\n"
    "'São Paulo'"}};

}  // namespace
}  // namespace vantora::py
