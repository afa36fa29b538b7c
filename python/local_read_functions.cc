// Python entry points that read DATASUS files from this machine.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pipeline/engine_core.h"
#include "core/pipeline/local_read.h"
#include "python/docstrings/local_read.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/registry.h"
#include "python/lib/where.h"
#include "python/wrapper.h"

namespace vantora::py {
namespace {

// The registry and decompressor local reads use; built on first use and shared, since
// reading a file needs no network and no option of an Engine.
const EngineCore& local_core() {
  // Built on the first call. C++ makes this static's initialisation thread-safe, and the
  // shared_ptr keeps the core alive for the process.
  static const std::shared_ptr<const EngineCore> core = make_engine_core();
  return *core;
}

PyObject* read_local(bool compressed, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  // The positions in these name lists are the indexes the accessors below use. read_dbf inserts
  // encoding at 4, which moves where to 5.
  static const Signature dbc_signature{"read_dbc", {"path", "source_id", "columns", "labels", "where"}, 1, 4};
  static const Signature dbf_signature{"read_dbf", {"path", "source_id", "columns", "labels", "encoding", "where"}, 1,
                                       5};
  const Signature& signature = compressed ? dbc_signature : dbf_signature;
  auto arguments = Arguments::parse(signature, args, nargs, kwnames);
  if (!arguments) return nullptr;
  LocalReadRequest request;
  request.compressed = compressed;
  std::optional<std::string_view> source_id;
  std::optional<std::string_view> encoding;
  // The accessors run in order and stop at the first failure, which leaves its exception set.
  // encoding is read only for read_dbf.
  if (!arguments->path_list(0, &request.paths) || !arguments->optional_text(1, &source_id) ||
      !arguments->optional_text_list(2, &request.columns) || !arguments->flag(3, &request.labels) ||
      (!compressed && !arguments->optional_text(4, &encoding))) {
    return nullptr;
  }
  const std::size_t where = compressed ? 4 : 5;
  // where is parsed only when it was passed.
  if (arguments->has(where) && !parse_where(arguments->raw(where), &request.where)) return nullptr;
  if (source_id) request.source_id = std::string(*source_id);
  if (encoding) request.encoding = std::string(*encoding);

  // Py_BEGIN_ALLOW_THREADS opens a block, so the result is declared outside it and constructed
  // inside it through emplace.
  std::optional<Result<IngestionPayload>> payload;
  // The interpreter lock is released while files are read and decoded, so no Python API may be
  // called until Py_END_ALLOW_THREADS.
  Py_BEGIN_ALLOW_THREADS
  payload.emplace(read_local_files(local_core(), request));
  Py_END_ALLOW_THREADS
  if (!payload->ok()) return raise_core_error(payload->error());
  IngestionPayload read = std::move(*payload).value();
  auto manifest = std::make_shared<const FairManifest>(std::move(read.manifest));
  // Only the first batch of the payload is wrapped, so a successful read must yield at least one
  // batch.
  return make_record_batch_wrapper(std::move(read.batches.front()), std::move(manifest));
}

// guarded turns any C++ exception from the read into MemoryError or the panic exception.
PyObject* read_dbc_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] { return read_local(true, args, nargs, kwnames); });
}

PyObject* read_dbf_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] { return read_local(false, args, nargs, kwnames); });
}

// These static objects append the entries to the registry during static initialisation. The module
// adds them later.
const FunctionRegistrar kReadDbc{{
    "read_dbc", as_method(read_dbc_entry), METH_FASTCALL | METH_KEYWORDS, docs::kReadDbc}};
const FunctionRegistrar kReadDbf{{
    "read_dbf", as_method(read_dbf_entry), METH_FASTCALL | METH_KEYWORDS, docs::kReadDbf}};

}  // namespace
}  // namespace vantora::py
