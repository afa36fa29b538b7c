// HospitalMorbidityAccessor, VitalStatisticsAccessor, NotificationsAccessor and
// GlobalClimateAccessor: each converts its own arguments and runs the ingestion call.
#include "python/accessors.h"

#include <string>

#include "core/domain/case_mapping.h"
#include "core/pipeline/concatenation.h"
#include "python/engine.h"
#include "python/docstrings/accessors.h"
#include "python/lib/args.h"
#include "python/lib/errors.h"
#include "python/lib/object.h"
#include "python/lib/ref.h"
#include "python/lib/registry.h"
#include "python/wrapper.h"

namespace vantora::py {
namespace {

// The whole state boxed inside each accessor object. Because it holds only the engine reference,
// every call reads the engine's state afresh.
struct AccessorState {
  Ref engine;  // the Engine object that created the accessor
};

// Unboxes the accessor, then follows its engine reference to that Engine's state.
const EngineState& engine_of(PyObject* self) {
  return *engine_state(unbox<AccessorState>(self).engine.get());
}

// Every accessor asks for Brazil at country scope. An absent jurisdiction stays empty, which
// FetchParams reads as the whole country. The view is copied into an owned string so the request
// outlives the Python argument.
IngestionRequest request_for(std::string source_id, std::optional<std::string_view> jurisdiction,
                             std::uint16_t year, std::optional<std::uint8_t> month) {
  IngestionRequest request;
  request.source_id = std::move(source_id);
  request.params.scope = SourceScope::country("BRA");
  if (jurisdiction) request.params.jurisdiction = std::string(*jurisdiction);
  request.params.year = year;
  request.params.month = month;
  return request;
}

// Reads up to nine arguments. A non-empty `years` runs one blocking ingestion per year and joins
// the per-year batches into one; otherwise a single ingestion runs for `year`, or 2024 when
// neither is given.
PyObject* hospital_morbidity_fetch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // The order of the names fixes the indices read below: 0 jurisdiction through 6 enrich_csap,
    // then 7 and 8 for columns and labels.
    static const Signature signature{
        "fetch",
        {"jurisdiction", "year", "years", "month", "harmonize_ibge", "assign_h3", "enrich_csap", "columns",
         "labels"},
        0,
        7};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    std::optional<std::string_view> jurisdiction;
    std::optional<std::uint16_t> year;
    std::optional<std::vector<std::uint16_t>> years;
    std::optional<std::uint8_t> month;
    bool harmonize_ibge = true;
    std::optional<std::uint8_t> assign_h3;
    bool enrich_csap = true;
    // Each reader leaves the initial value in place when its argument is absent. The first reader
    // that returns false ends the call with nullptr.
    if (!arguments->optional_text(0, &jurisdiction) || !arguments->optional_u16(1, &year) ||
        !arguments->optional_u16_sequence(2, &years) || !arguments->optional_u8(3, &month) ||
        !arguments->flag(4, &harmonize_ibge) || !arguments->optional_u8(5, &assign_h3) ||
        !arguments->flag(6, &enrich_csap)) {
      return nullptr;
    }
    // Columns and labels are read together into one RecordColumns that every year's request
    // copies.
    std::optional<RecordColumns> columns = record_columns_argument(*arguments, 7, 8);
    if (!columns) return nullptr;
    // All settings are shared across the years; only the year differs between requests.
    auto request_for_year = [&](std::uint16_t one_year) {
      IngestionRequest request = request_for("datasus.sih", jurisdiction, one_year, month);
      request.harmonize_ibge = harmonize_ibge;
      request.assign_h3 = assign_h3;
      request.enrich_csap = enrich_csap;
      request.params.columns = *columns;
      return request;
    };
    const EngineState& engine = engine_of(self);
    // With `years` absent or empty, `year` decides; with entries in `years`, `year` is ignored.
    // For example, years=[2022, 2023] runs 2022, then 2023.
    if (!years || years->empty()) return run_ingestion(engine, request_for_year(year.value_or(2024)));

    // One ingestion per year, in order; the first failure ends the call.
    Batches batches;
    std::optional<IngestionPayload> last;
    for (std::uint16_t one_year : *years) {
      // An empty optional ends the call with nullptr; a core error is raised as a Python exception
      // and drops the years already fetched.
      std::optional<Result<IngestionPayload>> payload = run_blocking(engine, request_for_year(one_year));
      if (!payload) return nullptr;
      if (!payload->ok()) return raise_core_error(payload->error());
      if (!(*payload)->batches.empty()) batches.push_back((*payload)->batches.front());
      // The last year's payload is kept as the frame of the result; its other fields go out
      // alongside the joined batch.
      last = std::move(*payload).value();
    }
    // `last` is always set here, since a non-empty `years` ran the loop at least once; when no
    // year returned a batch, that payload goes out unchanged.
    if (batches.empty()) return wrap_payload(engine, "datasus.sih", std::move(*last));
    // Joins the kept batches into a single batch in year order; a failure becomes a ValueError
    // carrying the concatenation detail.
    Result<std::shared_ptr<arrow::RecordBatch>> joined = concatenate_batches(batches);
    if (!joined.ok()) return raise_value_error("Erro ao concatenar lotes SIH: " + joined.error().detail());
    last->batches = {std::move(joined).value()};
    return wrap_payload(engine, "datasus.sih", std::move(*last));
  });
}

// The vital-statistics and notifications calls: a first text that picks what to fetch
// (the vital source, the disease), then the same regional arguments.
struct SelectorCall {
  std::string_view selector;
  IngestionRequest request;  // source id left for the caller
};

// Reads the arguments shared by the vital-statistics and notifications calls. Both signatures list
// their names in the same order: 0 the selector, 1 jurisdiction, 2 year, 3 month, 4
// harmonize_ibge, 5 assign_h3, 6 and 7 columns and labels.
std::optional<SelectorCall> read_selector_call(const Signature& signature,
                                               std::string_view default_selector,
                                               PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  auto arguments = Arguments::parse(signature, args, nargs, kwnames);
  if (!arguments) return std::nullopt;
  // Starts at the default so that an absent selector leaves it as is; year likewise starts at
  // 2024.
  std::string_view selector = default_selector;
  std::optional<std::string_view> jurisdiction;
  std::uint16_t year = 2024;
  std::optional<std::uint8_t> month;
  bool harmonize_ibge = true;
  std::optional<std::uint8_t> assign_h3;
  if (!arguments->text(0, &selector) || !arguments->optional_text(1, &jurisdiction) ||
      !arguments->u16(2, &year) || !arguments->optional_u8(3, &month) ||
      !arguments->flag(4, &harmonize_ibge) || !arguments->optional_u8(5, &assign_h3)) {
    return std::nullopt;
  }
  std::optional<RecordColumns> columns = record_columns_argument(*arguments, 6, 7);
  if (!columns) return std::nullopt;
  // The source id is left empty here; each caller sets it from the selector.
  SelectorCall call{selector, request_for({}, jurisdiction, year, month)};
  call.request.params.columns = std::move(*columns);
  call.request.harmonize_ibge = harmonize_ibge;
  call.request.assign_h3 = assign_h3;
  return call;
}

PyObject* vital_statistics_fetch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{
        "fetch", {"source", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3", "columns", "labels"}, 0, 6};
    // "SIM" is the selector when the caller passes none.
    std::optional<SelectorCall> call = read_selector_call(signature, "SIM", args, nargs, kwnames);
    if (!call) return nullptr;
    // Matching is case-insensitive by upper-casing first: 'sinasc' and 'Sinasc' both pick
    // datasus.sinasc. The error message quotes the upper-cased text.
    const std::string upper = to_upper_unicode(call->selector);
    if (upper == "SIM") {
      call->request.source_id = "datasus.sim";
    } else if (upper == "SINASC") {
      call->request.source_id = "datasus.sinasc";
    } else {
      return raise_invalid_request("Fonte vital desconhecida '" + upper + "'. Use 'SIM' ou 'SINASC'");
    }
    return run_ingestion(engine_of(self), std::move(call->request));
  });
}

PyObject* notifications_fetch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{
        "fetch", {"disease", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3", "columns", "labels"}, 0, 6};
    std::optional<SelectorCall> call = read_selector_call(signature, "DENG", args, nargs, kwnames);
    if (!call) return nullptr;
    call->request.source_id = "datasus.sinan";
    // The disease is stored upper-cased, so 'deng' and the default 'DENG' produce the same filter.
    call->request.params.extra_filters.emplace("disease", to_upper_unicode(call->selector));
    return run_ingestion(engine_of(self), std::move(call->request));
  });
}

PyObject* global_climate_fetch_reanalysis(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    static const Signature signature{"fetch_reanalysis", {"jurisdiction", "year", "month", "grid_type"}, 0};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    if (!arguments) return nullptr;
    std::optional<std::string_view> jurisdiction;
    std::uint16_t year = 2024;
    std::optional<std::uint8_t> month;
    std::optional<std::string_view> grid_type;
    if (!arguments->optional_text(0, &jurisdiction) || !arguments->u16(1, &year) ||
        !arguments->optional_u8(2, &month) || !arguments->optional_text(3, &grid_type)) {
      return nullptr;
    }
    IngestionRequest request = request_for("global.copernicus_era5", jurisdiction, year, month);
    // The other accessors pass the caller's harmonize_ibge; this request always sets it to false.
    request.harmonize_ibge = false;
    // The grid_type filter is added only when the caller names one.
    if (grid_type) request.params.extra_filters.emplace("grid_type", std::string(*grid_type));
    return run_ingestion(engine_of(self), std::move(request));
  });
}

// Each method table ends with the all-null entry that Python uses to find its end.
PyMethodDef hospital_morbidity_methods[] = {
    {"fetch", as_method(hospital_morbidity_fetch), METH_FASTCALL | METH_KEYWORDS, docs::kHospitalMorbidityFetch},
    {nullptr, nullptr, 0, nullptr}};
PyMethodDef vital_statistics_methods[] = {
    {"fetch", as_method(vital_statistics_fetch), METH_FASTCALL | METH_KEYWORDS, docs::kVitalStatisticsFetch},
    {nullptr, nullptr, 0, nullptr}};
PyMethodDef notifications_methods[] = {
    {"fetch", as_method(notifications_fetch), METH_FASTCALL | METH_KEYWORDS, docs::kNotificationsFetch},
    {nullptr, nullptr, 0, nullptr}};
PyMethodDef global_climate_methods[] = {
    {"fetch_reanalysis", as_method(global_climate_fetch_reanalysis), METH_FASTCALL | METH_KEYWORDS, docs::kGlobalClimateFetchReanalysis},
    {nullptr, nullptr, 0, nullptr}};

// Builds one heap type per accessor. Instances hold a Boxed<AccessorState>, tp_new refuses
// construction from Python, and the type is immutable, so accessors come only from make_accessor.
template <const char* kQualifiedName, const char* kDoc, PyMethodDef* kMethods>
PyTypeObject* create_accessor_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kDoc)},
      {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<AccessorState>)},
      {Py_tp_methods, kMethods},
      {0, nullptr},
  };
  PyType_Spec type_spec = {kQualifiedName, sizeof(Boxed<AccessorState>), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
}

// The names are arrays rather than pointers to literals so they can serve as template arguments;
// the dotted prefix places each class in the module `vantora`.
constexpr char kHospitalName[] = "vantora.HospitalMorbidityAccessor";
constexpr const char* kHospitalDoc = docs::kHospitalMorbidityClass;
constexpr char kVitalName[] = "vantora.VitalStatisticsAccessor";
constexpr const char* kVitalDoc = docs::kVitalStatisticsClass;
constexpr char kNotificationsName[] = "vantora.NotificationsAccessor";
constexpr const char* kNotificationsDoc = docs::kNotificationsClass;
constexpr char kClimateName[] = "vantora.GlobalClimateAccessor";
constexpr const char* kClimateDoc = docs::kGlobalClimateClass;

// Each class is registered under its short name; make_accessor looks the type up by that same
// short name.
const ClassRegistrar kHospitalClass{
    "HospitalMorbidityAccessor",
    create_accessor_type<kHospitalName, kHospitalDoc, hospital_morbidity_methods>};
const ClassRegistrar kVitalClass{"VitalStatisticsAccessor",
                                 create_accessor_type<kVitalName, kVitalDoc, vital_statistics_methods>};
const ClassRegistrar kNotificationsClass{
    "NotificationsAccessor",
    create_accessor_type<kNotificationsName, kNotificationsDoc, notifications_methods>};
const ClassRegistrar kClimateClass{"GlobalClimateAccessor",
                                   create_accessor_type<kClimateName, kClimateDoc, global_climate_methods>};

}  // namespace

// A null type means nothing is registered under `class_name`, which raises a panic error instead
// of building an object.
PyObject* make_accessor(const char* class_name, PyObject* engine) {
  PyTypeObject* type = registered_type(class_name);
  if (type == nullptr) return raise_panic(std::string(class_name) + " não registrado");
  return box_new(type, AccessorState{Ref::borrow(engine)});
}

}  // namespace vantora::py
