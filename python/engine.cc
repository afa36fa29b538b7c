// The Engine class: owns the engine core and its runtime, and turns Python calls into
// ingestion requests.
#include "python/engine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <arrow/record_batch.h>

#include "core/domain/analytics/csap_evaluation.h"
#include "core/domain/analytics/csap_rates.h"
#include "core/domain/transforms/ontology.h"
#include "core/pipeline/archive_listing.h"
#include "core/pipeline/dataset_writer.h"
#include "core/sources/raw_fields.h"
#include "python/docstrings/engine.h"
#include "python/lib/args.h"
#include "python/lib/arrow_import.h"
#include "python/lib/errors.h"
#include "python/lib/notices.h"
#include "python/lib/object.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"
#include "python/lib/where.h"
#include "python/stream.h"
#include "python/source_description.h"
#include "python/progress.h"
#include "python/wrapper.h"
#include "python/accessors.h"
#include "python/lib/convert.h"

namespace vantora::py {
namespace {

// Returned as a str by Engine.version().
constexpr const char* kVersion = "0.1.0";

// How often the thread waiting for an ingestion takes the interpreter lock back to pass
// on notices and to look for Ctrl-C: KeyboardInterrupt is raised well within half a second.
constexpr std::chrono::milliseconds kWakePeriod{50};

// Releases the interpreter lock for its lifetime, so other Python threads run while an
// ingestion waits on the network; `between_waits` takes it back for a moment.
class InterpreterLockRelease {
 public:
  // PyEval_SaveThread releases the lock and returns this thread's state, which the destructor and
  // between_waits need to take the lock back. The object must be built and destroyed on the thread
  // that held the lock.
  InterpreterLockRelease() : saved_(PyEval_SaveThread()) {}
  ~InterpreterLockRelease() { PyEval_RestoreThread(saved_); }
  // A copy would restore the same saved state a second time, so copying is deleted to keep one
  // restore per save.
  InterpreterLockRelease(const InterpreterLockRelease&) = delete;
  InterpreterLockRelease& operator=(const InterpreterLockRelease&) = delete;

  // Emits the notices queued so far, reports progress and runs Python's signal handlers;
  // false when the progress reporter or a handler raised (KeyboardInterrupt for Ctrl-C),
  // whose exception then stays set.
  bool between_waits(ProgressRelay* progress) {
    // Takes the lock back before any Python object is touched, because emitting notices, calling
    // the progress reporter and checking signals all need it.
    PyEval_RestoreThread(saved_);
    emit_queued_notices();
    // Checked in this order: an exception already set while notices were emitted (a logging
    // handler), then the progress reporter, then pending signals. The || stops at the first
    // failure, so later checks do not run. PyErr_CheckSignals returns -1 when a handler raised.
    const bool interrupted = PyErr_Occurred() != nullptr || (progress != nullptr && !progress->deliver()) ||
                             PyErr_CheckSignals() < 0;
    // Released again whatever the outcome, so the destructor always finds the lock released and
    // restores exactly once. saved_ is refreshed with the state this call returns.
    saved_ = PyEval_SaveThread();
    return !interrupted;
  }

 private:
  // The thread state kept while the lock is released. It is valid only between a save and its
  // matching restore.
  PyThreadState* saved_;
};

// One directory given at `index`, a str or os.PathLike (never a list of them), into `out`;
// not given or None leaves `out` empty. False with TypeError set when refused, an empty
// path too when `refuse_empty`.
bool one_directory(const Arguments& arguments, std::size_t index, std::string_view name, bool refuse_empty,
                   std::optional<std::string>* out) {
  // An absent argument is not an error, and `out` is left as the caller passed it.
  if (!arguments.has(index)) return true;
  const std::string expected = "Engine(): argument '" + std::string(name) + "' must be str or os.PathLike";
  PyObject* given = arguments.raw(index);
  std::vector<std::string> directory;
  // str and bytes are sequences too, so they are let through. Any other sequence (a list or tuple
  // of paths) is refused before path_list, which can yield several paths, as the size check below
  // shows.
  if (PySequence_Check(given) && !PyUnicode_Check(given) && !PyBytes_Check(given)) {
    raise_type_error(expected);
    return false;
  }
  // PyOS_FSPath is called only as a type test: it fails for anything that is not str, bytes or
  // os.PathLike. Its result is dropped at once by the temporary Ref.
  if (!Ref::steal(PyOS_FSPath(given))) {
    // Errors other than TypeError from __fspath__ pass through unchanged. A TypeError is replaced
    // by one naming the argument and the given type, e.g. "Engine(): argument 'cache_dir' must be
    // str or os.PathLike, not int".
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    raise_type_error(expected + ", not " + Py_TYPE(given)->tp_name);
    return false;
  }
  // The actual conversion is left to path_list, which fills a vector.
  if (!arguments.path_list(index, &directory)) return false;
  // Guards against path_list yielding zero entries or more than one.
  if (directory.size() != 1) {
    raise_type_error(expected);
    return false;
  }
  // snapshot_dir passes refuse_empty as false, so an empty string is kept. cache_dir refuses it,
  // in line with download_cache_dir, which also treats an empty environment value as unset.
  if (refuse_empty && directory.front().empty()) {
    raise_type_error("Engine(): argument '" + std::string(name) + "' must not be an empty path");
    return false;
  }
  *out = std::move(directory.front());
  return true;
}

// Where an engine keeps its downloads: the cache_dir argument, else the environment's
// VANTORA_CACHE_DIR when set and not empty, else nowhere.
std::optional<std::filesystem::path> download_cache_dir(std::optional<std::string> given) {
  // An explicit cache_dir wins over the environment. one_directory has already refused it when it
  // is empty.
  if (given) return std::filesystem::path(*given);
  const char* from_environment = std::getenv("VANTORA_CACHE_DIR");
  // An empty VANTORA_CACHE_DIR counts as unset. The getenv result is copied into the path straight
  // away.
  if (from_environment != nullptr && *from_environment != '\0') return std::filesystem::path(from_environment);
  return std::nullopt;
}

// Drives `operation` to completion with the interpreter lock released, passing notices
// and progress on while it waits and once it is done. Nothing when Python raised while
// it waited (Ctrl-C, or the progress reporter): the operation is cancelled then.
template <typename T>
std::optional<Result<T>> wait_for(const EngineState& engine, asio::awaitable<Result<T>> operation,
                                  ProgressRelay* progress) {
  // The runtime stays alive for the call even if the Engine object goes away.
  const std::shared_ptr<AsyncRuntime> runtime = engine.runtime;
  // Called while the lock is still held, before it is released. The queued notices are then
  // emitted in between_waits and again after the wait.
  queue_notices_for_python();
  std::optional<Result<T>> outcome;
  {
    // This scope closes before the notices below are emitted, because the destructor retakes the
    // lock, and Python calls are made only with it held.
    InterpreterLockRelease unlocked;
    // block_on runs the coroutine on the runtime and wakes every kWakePeriod (50 ms) to call the
    // lambda. A false return from the lambda is how a Python exception set during the wait reaches
    // the runtime.
    outcome = runtime->block_on(std::move(operation), kWakePeriod,
                                [&unlocked, progress] { return unlocked.between_waits(progress); });
  }
  // Flushes notices queued after the last wake, so none from the finished operation are lost.
  emit_queued_notices();
  // finish() runs even when outcome is empty. Its failure also discards a successful result and
  // leaves the reporter's exception set.
  if (progress != nullptr && !progress->finish()) return std::nullopt;
  if (PyErr_Occurred()) return std::nullopt;  // Ctrl-C while a logging handler ran
  // Either empty, with a Python exception set, or the core's Result, which may itself hold an
  // error.
  return outcome;
}

// The engine's options from the constructor's keyword arguments; absent ones keep
// their defaults.
std::optional<EngineOptions> engine_options(PyObject* args, PyObject* kwargs,
                                           std::optional<std::string>* snapshot_dir) {
  // The last two numbers are the required count and how many may be positional; compare
  // fetch_request, where 8 makes the ninth argument, strict, keyword-only. Here both are zero, so
  // every argument is an optional keyword and Engine(30) is refused by parse.
  static const Signature signature{
      "Engine",
      {"timeout", "min_rate", "min_rate_window", "max_download_bytes", "max_retries", "snapshot_dir",
       "connections_per_host", "cache_dir"},
      0,
      0};
  auto arguments = Arguments::parse(signature, args, kwargs);
  if (!arguments) return std::nullopt;
  // The indices follow the name list above: 5 is snapshot_dir and 7 is cache_dir.
  std::optional<std::string> cache_dir;
  if (!one_directory(*arguments, 5, "snapshot_dir", false, snapshot_dir) ||
      !one_directory(*arguments, 7, "cache_dir", true, &cache_dir)) {
    return std::nullopt;
  }
  EngineOptions options;
  FtpConfig& ftp = options.ftp;
  // The u8 reader writes a std::uint8_t, so the two byte-sized settings go through locals seeded
  // with their defaults and are copied back only after every reader succeeded.
  std::uint8_t max_retries = static_cast<std::uint8_t>(ftp.max_retries);
  std::uint8_t connections = static_cast<std::uint8_t>(options.connections_per_host);
  // The readers are chained with ||, so the first refused argument stops parsing with its
  // exception set. Through u8, max_retries and connections_per_host are limited to 0..255.
  if (!arguments->seconds(0, &ftp.timeout) || !arguments->u64(1, &ftp.min_rate) ||
      !arguments->seconds(2, &ftp.min_rate_window) || !arguments->u64(3, &ftp.max_download_bytes) ||
      !arguments->u8(4, &max_retries) || !arguments->u8(6, &connections)) {
    return std::nullopt;
  }
  // u8 accepts 0, but zero connections per host is refused separately, and as a TypeError. The
  // message reuses the reader's range wording.
  if (connections == 0) {
    raise_type_error("Engine(): argument 'connections_per_host' must be an integer in 1..255, got 0");
    return std::nullopt;
  }
  ftp.max_retries = max_retries;
  options.connections_per_host = connections;
  // Resolved last, so the environment is read only when cache_dir was not given.
  options.cache_dir = download_cache_dir(std::move(cache_dir));
  return options;
}

// tp_new of Engine. A nullptr return from the body means the exception is already set, by the
// argument readers or by raise_value_error.
PyObject* engine_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> snapshot_dir;
    std::optional<EngineOptions> options = engine_options(args, kwargs, &snapshot_dir);
    if (!options) return nullptr;
    // Each Engine starts its own AsyncRuntime. A start failure becomes a ValueError carrying the
    // runtime's detail.
    Result<std::shared_ptr<AsyncRuntime>> runtime = AsyncRuntime::start();
    if (!runtime.ok()) {
      return raise_value_error("Falha ao iniciar runtime asio: " + runtime.error().detail());
    }
    // Core and runtime are held by shared pointers, so calls in flight (wait_for, run_blocking)
    // can keep them alive past the Engine object.
    EngineState engine{make_engine_core(*options), std::move(runtime).value(), std::move(snapshot_dir)};
    // The state is moved into the Python object. box_dealloc<EngineState>, set in the type's
    // slots, destroys it.
    return box_new(type, std::move(engine));
  });
}

PyObject* list_sources(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const std::vector<std::string> ids = unbox<EngineState>(self).core->registry.list_sources();
    // The list is sized up front. On a failure midway, the Ref drops it with its remaining slots
    // still NULL.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ids.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      PyObject* id = PyUnicode_FromStringAndSize(ids[i].data(), static_cast<Py_ssize_t>(ids[i].size()));
      if (id == nullptr) return nullptr;
      // PyList_SET_ITEM steals the reference to id, so it is not released here.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), id);
    }
    return list.release();
  });
}

PyObject* source_count(PyObject* self, PyObject*) {
  // Not wrapped in guarded, unlike list_sources. It returns the registry's count as a Python int.
  return PyLong_FromSize_t(unbox<EngineState>(self).core->registry.source_count());
}

// self is ignored; the value is the constant kVersion.
PyObject* version(PyObject*, PyObject*) { return PyUnicode_FromString(kVersion); }

PyObject* fetch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // The relay lives in this frame, so it outlives run_ingestion, which gets only a raw pointer.
    // That pointer is non-null only when fetch_request filled the optional.
    std::optional<ProgressRelay> progress;
    std::optional<IngestionRequest> request = fetch_request("fetch", args, nargs, kwnames, &progress);
    if (!request) return nullptr;
    return run_ingestion(unbox<EngineState>(self), std::move(*request), progress ? &*progress : nullptr);
  });
}

// The completeness report of write_dataset: each file's report with the dataset file
// written or kept and whether this call wrote it.
PyObject* dataset_reports(const std::vector<DatasetFileReport>& reports) {
  // file_reports builds one dict per FileReport in order, so list entry i matches reports[i] in
  // the loop below.
  std::vector<FileReport> files;
  for (const DatasetFileReport& report : reports) files.push_back(report.file);
  Ref list = Ref::steal(file_reports(files));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // A borrowed reference; the list keeps the dict alive.
    PyObject* entry = PyList_GET_ITEM(list.get(), static_cast<Py_ssize_t>(i));
    const std::string& output = reports[i].output;
    // An empty output string becomes None. Other paths are decoded with the filesystem encoding,
    // as os.fsdecode does.
    Ref path = output.empty() ? Ref::borrow(Py_None)
                              : Ref::steal(PyUnicode_DecodeFSDefaultAndSize(output.data(),
                                                                            static_cast<Py_ssize_t>(output.size())));
    // A failed decode leaves an empty Ref and exits with its exception, and the Ref list then
    // drops the partial result. Py_True and Py_False are passed borrowed, since
    // PyDict_SetItemString takes its own reference.
    if (!path || PyDict_SetItemString(entry, "output", path.get()) < 0 ||
        PyDict_SetItemString(entry, "written", reports[i].written ? Py_True : Py_False) < 0) {
      return nullptr;
    }
  }
  return list.release();
}

PyObject* write_dataset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::optional<std::string> path;
    // path comes first, then fetch's arguments. Passing nullptr for progress selects a table
    // without a progress argument.
    std::optional<IngestionRequest> request = fetch_request("write_dataset", args, nargs, kwnames, nullptr, &path);
    if (!request) return nullptr;
    const EngineState& engine = unbox<EngineState>(self);
    // Copied before the request is moved into the coroutine, because the warning below needs it.
    const std::string source_id = request->source_id;
    std::optional<Result<std::vector<DatasetFileReport>>> written =
        wait_for(engine, vantora::write_dataset(engine.core, std::move(*request), std::filesystem::path(*path)),
                 nullptr);
    if (!written) return nullptr;
    if (!written->ok()) return raise_core_error(written->error());
    std::vector<FileReport> files;
    for (const DatasetFileReport& report : **written) files.push_back(report.file);
    // Some files not written: one warning naming them, as fetch gives.
    const std::string summary = incomplete_files_summary(source_id, files);
    // Stack level 1 points the warning at the Python caller. When the warning filters turn it into
    // an error, the call fails and returns no reports.
    if (!summary.empty() && PyErr_WarnEx(PyExc_UserWarning, summary.c_str(), 1) < 0) return nullptr;
    return dataset_reports(**written);
  });
}

PyObject* list_files(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // Only source_id is required.
    static const Signature signature{"list_files", {"source_id", "jurisdiction", "year", "month", "extra_filters"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    std::string_view source_id;
    archive::ArchiveRequest request;
    std::map<std::string, std::string> extra_filters;
    // Years are bounded by UINT16_MAX and months by UINT8_MAX. jurisdiction, year and month may
    // each carry several values.
    if (!arguments->text(0, &source_id) || !arguments->texts(1, &request.jurisdictions) ||
        !arguments->numbers(2, UINT16_MAX, &request.years) || !arguments->numbers(3, UINT8_MAX, &request.months) ||
        !arguments->text_map(4, &extra_filters)) {
      return nullptr;
    }
    request.source_id = std::string(source_id);
    // No year: every year the archive publishes.
    request.every_year = !arguments->has(2);
    // insert keeps any key already present in request.extra_filters and ignores the duplicate from
    // the argument.
    request.extra_filters.insert(extra_filters.begin(), extra_filters.end());
    const EngineState& engine = unbox<EngineState>(self);
    std::optional<Result<std::shared_ptr<arrow::RecordBatch>>> listed =
        wait_for(engine, list_archive_files(engine.core, std::move(request)), nullptr);
    if (!listed) return nullptr;
    if (!listed->ok()) return raise_core_error(listed->error());
    // A listing has no manifest, hence nullptr.
    return make_record_batch_wrapper(std::move(*listed).value(), nullptr);
  });
}

// The whole-batch figures, as the dictionary of the call without `by`.
PyObject* csap_evaluation_dict(const CsapEvaluation& e) {
  // Each Ref owns a new object, except None, which is borrowed. csap_rate_per_10k is None whenever
  // the evaluation carries no rate.
  const std::pair<const char*, Ref> items[] = {
      {"total_admissions", Ref::steal(PyLong_FromUnsignedLongLong(e.total_admissions))},
      {"csap_admissions", Ref::steal(PyLong_FromUnsignedLongLong(e.csap_admissions))},
      {"csap_proportion", Ref::steal(PyFloat_FromDouble(e.csap_proportion))},
      {"total_cost", Ref::steal(PyFloat_FromDouble(e.total_cost))},
      {"avoidable_cost", Ref::steal(PyFloat_FromDouble(e.avoidable_cost))},
      {"avoidable_cost_proportion", Ref::steal(PyFloat_FromDouble(e.avoidable_cost_proportion))},
      {"avoidable_days", Ref::steal(PyLong_FromUnsignedLongLong(e.avoidable_days))},
      {"csap_rate_per_10k", e.csap_rate_per_10k ? Ref::steal(PyFloat_FromDouble(*e.csap_rate_per_10k))
                                                : Ref::borrow(Py_None)},
  };
  // release hands the dict's new reference to the caller.
  return dict_of(items).release();
}

PyObject* evaluate_csap(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // wrapper is required. With 2 as the positional count, only wrapper and reference_population
    // may be positional, and by and population must be keywords.
    static const Signature signature{
        "evaluate_csap", {"wrapper", "reference_population", "by", "population"}, 1, 2};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    std::shared_ptr<arrow::RecordBatch> batch =
        wrapper_batch(arguments->raw(0), "evaluate_csap", "wrapper");
    if (batch == nullptr) return nullptr;
    std::optional<double> reference_population;
    if (arguments->has(1)) {
      double value = 0;
      // Negative values are refused by the reader.
      if (!arguments->non_negative_number(1, &value)) return nullptr;
      reference_population = value;
    }
    // An explicit None for by or population counts as not given.
    const bool grouped = arguments->has(2) && arguments->raw(2) != Py_None;
    const bool with_table = arguments->has(3) && arguments->raw(3) != Py_None;
    if (!grouped) {
      // On the whole-batch path, a population table has no use, so it is refused unless by is also
      // given.
      if (with_table) return raise_type_error("evaluate_csap(): argument 'population' needs 'by'");
      Result<CsapEvaluation> evaluation = vantora::evaluate_csap(*batch, reference_population);
      if (!evaluation.ok()) return raise_core_error(evaluation.error());
      return csap_evaluation_dict(*evaluation);
    }
    // The grouped path takes its population only as a table, so a scalar reference_population
    // together with by is refused.
    if (reference_population) {
      return raise_type_error(
          "evaluate_csap(): argument 'reference_population' is for the whole batch; with 'by', pass 'population'");
    }
    std::vector<std::string> by;
    if (!arguments->text_sequence(2, &by)) return nullptr;
    std::shared_ptr<arrow::RecordBatch> population;
    // Without a table, population stays null and evaluate_csap_by receives nullptr.
    if (with_table) {
      population = batch_from_arrow_object(arguments->raw(3), "evaluate_csap", "population");
      if (population == nullptr) return nullptr;
    }
    Result<std::shared_ptr<arrow::RecordBatch>> table = vantora::evaluate_csap_by(*batch, by, population.get());
    if (!table.ok()) return raise_core_error(table.error());
    // The grouped result is returned as a wrapper without a manifest.
    return make_record_batch_wrapper(std::move(table).value(), nullptr);
  });
}

PyObject* validate_biological_consistency(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // All three arguments are required.
    static const Signature signature{"validate_biological_consistency", {"icd10", "sex", "age_years"}, 3};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view icd10;
    std::string_view sex;
    std::uint16_t age_years = 0;
    // arguments is tested first within the same condition, so a failed parse is never
    // dereferenced.
    if (!arguments || !arguments->text(0, &icd10) || !arguments->text(1, &sex) ||
        !arguments->u16(2, &age_years)) {
      return nullptr;
    }
    Status consistent = vantora::validate_biological_consistency(icd10, sex, age_years);
    // An inconsistency is raised as the core's error instead of being returned as False. Only
    // consistent input gives True.
    if (!consistent.ok()) return raise_core_error(consistent.error());
    Py_RETURN_TRUE;
  });
}

PyObject* hospital_morbidity_get(PyObject* self, void*) {
  // Each attribute read builds a new accessor bound to this engine, chosen by the accessor type's
  // name. The other three getters follow the same pattern.
  return guarded([&] { return make_accessor("HospitalMorbidityAccessor", self); });
}
PyObject* vital_statistics_get(PyObject* self, void*) {
  return guarded([&] { return make_accessor("VitalStatisticsAccessor", self); });
}
PyObject* notifications_get(PyObject* self, void*) {
  return guarded([&] { return make_accessor("NotificationsAccessor", self); });
}
PyObject* global_climate_get(PyObject* self, void*) {
  return guarded([&] { return make_accessor("GlobalClimateAccessor", self); });
}

// There is no setter, so assigning to these properties raises AttributeError. The all-null entry
// ends the table.
PyGetSetDef engine_properties[] = {
    {"hospital_morbidity", hospital_morbidity_get, nullptr, docs::kHospitalMorbidityProperty, nullptr},
    {"vital_statistics", vital_statistics_get, nullptr, docs::kVitalStatisticsProperty, nullptr},
    {"notifications", notifications_get, nullptr, docs::kNotificationsProperty, nullptr},
    {"global_climate", global_climate_get, nullptr, docs::kGlobalClimateProperty,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Fastcall-with-keywords functions have a different C signature, so as_method casts them for
// PyMethodDef. The table must outlive the type, which is why it is a global.
PyMethodDef engine_methods[] = {
    {"list_sources", list_sources, METH_NOARGS, docs::kListSources},
    {"source_count", source_count, METH_NOARGS, docs::kSourceCount},
    {"fetch", as_method(fetch), METH_FASTCALL | METH_KEYWORDS, docs::kFetch},
    {"stream", as_method(open_stream), METH_FASTCALL | METH_KEYWORDS, docs::kStream},
    {"write_dataset", as_method(write_dataset), METH_FASTCALL | METH_KEYWORDS, docs::kWriteDataset},
    {"describe", as_method(engine_describe), METH_FASTCALL | METH_KEYWORDS, docs::kDescribe},
    {"list_files", as_method(list_files), METH_FASTCALL | METH_KEYWORDS, docs::kListFiles},
    {"evaluate_csap", as_method(evaluate_csap), METH_FASTCALL | METH_KEYWORDS, docs::kEvaluateCsap},
    {"validate_biological_consistency", as_method(validate_biological_consistency),
     METH_FASTCALL | METH_KEYWORDS, docs::kValidateBiologicalConsistency},
    {"version", version, METH_NOARGS, docs::kVersion},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* create_engine_type() {
  // slots and type_spec are local. PyType_FromSpec reads them during the call and copies the doc
  // string, while the method and property tables it points to are globals.
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(docs::kEngineClass)},
      {Py_tp_new, reinterpret_cast<void*>(engine_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<EngineState>)},
      {Py_tp_methods, engine_methods},
      {Py_tp_getset, engine_properties},
      {0, nullptr},
  };
  // The basic size holds the boxed EngineState. Py_TPFLAGS_IMMUTABLETYPE blocks setting attributes
  // on the class, and the missing Py_TPFLAGS_BASETYPE prevents subclassing.
  PyType_Spec type_spec = {"vantora.Engine", sizeof(Boxed<EngineState>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  // Returns nullptr with an exception set when creation fails.
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
}

// Registers the factory under "Engine", the name engine_state looks up through registered_type.
const ClassRegistrar kEngineClass{"Engine", create_engine_type};

}  // namespace

std::optional<IngestionRequest> fetch_request(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames, std::optional<ProgressRelay>* progress,
                                             std::optional<std::string>* leading_path) {
  // One table of arguments for fetch, stream and write_dataset; `strict` and later ones
  // keyword-only, `progress` only where a call reports it, `path` first where a call writes.
  const Signature reporting{function,
                            {"source_id", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3", "enrich_csap",
                             "extra_filters", "strict", "columns", "labels", "where", "progress"},
                            1,
                            8};
  // The same table without progress, for calls that do not report it.
  const Signature silent{function,
                         {"source_id", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3", "enrich_csap",
                          "extra_filters", "strict", "columns", "labels", "where"},
                         1,
                         8};
  // path comes first, so two arguments are required and nine may be positional, which keeps
  // strict, now at index 9, keyword-only.
  const Signature writing{function,
                          {"path", "source_id", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3",
                           "enrich_csap", "extra_filters", "strict", "columns", "labels", "where"},
                          2,
                          9};
  // leading_path takes precedence over progress: a writing call gets no progress argument even
  // when progress is non-null.
  const Signature& signature = leading_path != nullptr ? writing : progress != nullptr ? reporting : silent;
  auto arguments = Arguments::parse(signature, args, nargs, kwnames);
  if (!arguments) return std::nullopt;
  // The index of each shared argument, after `path` where there is one.
  const std::size_t at = leading_path != nullptr ? 1 : 0;
  if (leading_path != nullptr) {
    std::vector<std::string> paths;
    PyObject* given = arguments->raw(0);
    const std::string expected = std::string(function) + "(): argument 'path' must be str or os.PathLike";
    // The same single-path check as one_directory, but without the PyOS_FSPath type test.
    if (PySequence_Check(given) && !PyUnicode_Check(given) && !PyBytes_Check(given)) {
      raise_type_error(expected);
      return std::nullopt;
    }
    if (!arguments->path_list(0, &paths)) return std::nullopt;
    if (paths.size() != 1) {
      raise_type_error(expected);
      return std::nullopt;
    }
    *leading_path = std::move(paths.front());
  }
  std::string_view source_id;
  std::vector<std::string> jurisdictions;
  std::vector<int> years;
  std::vector<int> months;
  // Defaults: harmonize_ibge is on, enrich_csap and strict are off, and assign_h3 stays empty
  // unless it is given.
  bool harmonize_ibge = true;
  std::optional<std::uint8_t> assign_h3;
  bool enrich_csap = false;
  std::map<std::string, std::string> extra_filters;
  bool strict = false;
  if (!arguments->text(at + 0, &source_id) || !arguments->texts(at + 1, &jurisdictions) ||
      !arguments->numbers(at + 2, UINT16_MAX, &years) || !arguments->numbers(at + 3, UINT8_MAX, &months) ||
      !arguments->flag(at + 4, &harmonize_ibge) || !arguments->optional_u8(at + 5, &assign_h3) ||
      !arguments->flag(at + 6, &enrich_csap) || !arguments->text_map(at + 7, &extra_filters) ||
      !arguments->flag(at + 8, &strict)) {
    return std::nullopt;
  }
  // A year not given is 2024, as it always was; an empty iterable stays empty and is refused.
  if (!arguments->has(at + 2)) years = {2024};
  IngestionRequest request = ingestion_request_for(std::string(source_id), std::move(jurisdictions),
                                                   std::move(years), std::move(months));
  // columns is at at+9 and labels at at+10. The where argument at at+11 is parsed into the same
  // RecordColumns.
  std::optional<RecordColumns> columns = record_columns_argument(*arguments, at + 9, at + 10);
  if (!columns) return std::nullopt;
  if (arguments->has(at + 11) && !parse_where(arguments->raw(at + 11), &columns->where)) return std::nullopt;
  // insert keeps any filter that ingestion_request_for already set under the same key. The merged
  // map is then copied to request.archive, which must be set by ingestion_request_for since it is
  // dereferenced here.
  request.params.extra_filters.insert(extra_filters.begin(), extra_filters.end());
  request.archive->extra_filters = request.params.extra_filters;
  request.assign_h3 = assign_h3;
  request.harmonize_ibge = harmonize_ibge;
  request.enrich_csap = enrich_csap;
  request.strict = strict;
  request.params.columns = std::move(*columns);
  // Index 12 is progress in the reporting table.
  if (progress != nullptr && !ProgressRelay::from_argument(arguments->raw(12), function, progress)) return std::nullopt;
  return request;
}

const EngineState* engine_state(PyObject* object) {
  // Before registration, registered_type may return null, and then no object counts as an Engine.
  PyTypeObject* type = registered_type("Engine");
  if (type == nullptr || !PyObject_TypeCheck(object, type)) return nullptr;
  return &unbox<EngineState>(object);
}

std::optional<Result<IngestionPayload>> run_blocking(const EngineState& engine, IngestionRequest request,
                                                     ProgressRelay* progress) {
  // A snapshot_dir already on the request wins. Otherwise the engine's directory is used and
  // snapshots are switched on.
  if (engine.snapshot_dir && !request.snapshot_dir) {
    request.snapshot_dir = engine.snapshot_dir;
    request.use_snapshots = true;
  }
  // The sink reports through the relay, which the caller keeps alive for the whole call.
  if (progress != nullptr) request.progress = progress->sink();
  // The call keeps the core alive even if the Engine object goes away.
  return wait_for(engine, ingest(engine.core, std::move(request)), progress);
}

PyObject* wrap_payload(const EngineState& engine, std::string_view source_id, IngestionPayload payload) {
  std::shared_ptr<arrow::RecordBatch> batch;
  if (!payload.batches.empty()) {
    batch = payload.batches.front();
  } else {
    // When the payload has no batch, an empty batch with the source's registered schema is built
    // so the columns are still known. A failed lookup raises the core error.
    Result<std::shared_ptr<const DataSource>> source = engine.core->registry.lookup(source_id);
    if (!source.ok()) return raise_core_error(source.error());
    auto empty = arrow::RecordBatch::MakeEmpty((*source)->schema());
    if (!empty.ok()) return raise_value_error(empty.status().message());
    batch = *std::move(empty);
  }
  // The manifest is moved into a shared, immutable object that the wrapper keeps.
  auto manifest = std::make_shared<const FairManifest>(std::move(payload.manifest));
  // Several files with some not read: the rows that were got, and one warning naming the others.
  if (!payload.incomplete_summary.empty() &&
      PyErr_WarnEx(PyExc_UserWarning, payload.incomplete_summary.c_str(), 1) < 0) {
    return nullptr;
  }
  return make_record_batch_wrapper(std::move(batch), std::move(manifest), std::move(payload.files));
}

std::optional<RecordColumns> record_columns_argument(const Arguments& arguments, std::size_t columns,
                                                     std::size_t labels) {
  std::optional<std::string> word;
  std::optional<std::vector<std::string>> names;
  bool with_labels = false;
  // Both readers run before conversion. record_columns then decides what each combination of word,
  // names and labels means.
  if (!arguments.word_or_texts(columns, &word, &names) || !arguments.flag(labels, &with_labels)) {
    return std::nullopt;
  }
  Result<RecordColumns> converted = record_columns(word, std::move(names), with_labels);
  // A refusal from record_columns is raised as the core error, and nothing is returned.
  if (!converted.ok()) {
    raise_core_error(converted.error());
    return std::nullopt;
  }
  return std::move(converted).value();
}

PyObject* run_ingestion(const EngineState& engine, IngestionRequest request, ProgressRelay* progress) {
  // Copied before the request is moved, because wrap_payload needs it to look up the fallback
  // schema.
  const std::string source_id = request.source_id;
  std::optional<Result<IngestionPayload>> payload = run_blocking(engine, std::move(request), progress);
  // Empty means Python has already raised, through Ctrl-C or the progress reporter.
  if (!payload) return nullptr;
  if (!payload->ok()) return raise_core_error(payload->error());
  return wrap_payload(engine, source_id, std::move(*payload).value());
}

}  // namespace vantora::py
