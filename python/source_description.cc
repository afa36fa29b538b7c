/*
 * Builds the dict Engine.describe returns for a DATASUS source. The archive declaration and the
 * engine registry's entry are both looked up, and the declaration becomes a description. Its eras
 * and groups are turned into lists of dicts, set beside plain lists of texts. The schema is read
 * by pyarrow from an empty batch of the source's columns.
 */
#include "python/source_description.h"

#include <string>

#include <arrow/record_batch.h>

#include "core/sources/archive/datasus_archives.h"
#include "core/sources/archive/description.h"
#include "python/engine.h"
#include "python/lib/args.h"
#include "python/lib/convert.h"
#include "python/lib/errors.h"
#include "python/lib/object.h"
#include "python/lib/ref.h"
#include "python/wrapper.h"

namespace vantora::py {
namespace {

// A list of str from any range of string-like values; an empty range gives an empty list, and a
// failed conversion or append gives an empty Ref with the exception set.
template <typename Range>
Ref text_list(const Range& texts) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return list;
  for (std::string_view text : texts) {
    Ref item = Ref::steal(to_python(text));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return Ref();
  }
  return list;
}

// An absent year becomes None rather than a number.
Ref optional_year(const std::optional<std::uint16_t>& year) {
  return year ? Ref::steal(PyLong_FromLong(*year)) : Ref::borrow(Py_None);
}

Ref era_dict(const archive::EraDescription& era) {
  const std::pair<const char*, Ref> items[] = {
      {"label", Ref::steal(to_python(era.label))},
      {"first_year", Ref::steal(PyLong_FromLong(era.first_year))},
      {"first_month", Ref::steal(PyLong_FromLong(era.first_month))},
      {"last_year", optional_year(era.last_year)},
      {"last_month", Ref::steal(PyLong_FromLong(era.last_month))},
      {"preliminary", Ref::steal(to_python_bool(era.preliminary))},
      {"directory", Ref::steal(to_python(era.directory))},
      {"name_pattern", Ref::steal(to_python(era.name_pattern))},
      {"file_format", Ref::steal(to_python(era.file_format))},
      {"groups", text_list(era.groups)},
  };
  return dict_of(items);
}

Ref group_dict(const archive::GroupDescription& group) {
  const std::pair<const char*, Ref> items[] = {
      {"code", Ref::steal(to_python(group.code))},
      {"label", Ref::steal(to_python(group.label))},
      {"coverage", Ref::steal(to_python(group.coverage))},
      {"default", Ref::steal(to_python_bool(group.is_default))},
  };
  return dict_of(items);
}

// Applies convert to each item and appends the result; the first empty Ref stops the loop and
// returns an empty Ref, leaving the exception set.
template <typename Items, typename Convert>
Ref dict_list(const Items& items, Convert convert) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return list;
  for (const auto& item : items) {
    Ref converted = convert(item);
    if (!converted || PyList_Append(list.get(), converted.get()) < 0) return Ref();
  }
  return list;
}

// The columns a fetch of the source returns by default, as a pyarrow.Schema: callers that
// plan work before any download (Dask's meta) need it without reading a file. pyarrow is
// imported here, on the call, so that importing vantora never loads it.
Ref canonical_schema(const DataSource& source) {
  // A zero-row batch with the source's schema carries the columns without reading any data; once
  // wrapped it offers __arrow_c_schema__, which pyarrow.schema accepts.
  auto empty = arrow::RecordBatch::MakeEmpty(source.schema());
  if (!empty.ok()) {
    PyErr_SetString(PyExc_ValueError, empty.status().message().c_str());
    return {};
  }
  Ref wrapper = Ref::steal(make_record_batch_wrapper(*std::move(empty), nullptr));
  if (!wrapper) return {};
  Ref pyarrow = Ref::steal(PyImport_ImportModule("pyarrow"));
  if (!pyarrow) return {};
  Ref to_schema = Ref::steal(PyObject_GetAttrString(pyarrow.get(), "schema"));
  if (!to_schema) return {};
  return Ref::steal(PyObject_CallOneArg(to_schema.get(), wrapper.get()));
}

}  // namespace

PyObject* engine_describe(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // One argument, source_id, and it is required.
    static const Signature signature{"describe", {"source_id"}, 1};
    auto arguments = Arguments::parse(signature, args, nargs, kwnames);
    std::string_view source_id;
    if (!arguments || !arguments->text(0, &source_id)) return nullptr;
    const archive::ArchiveDeclaration* declaration = archive::find_archive(source_id);
    Result<std::shared_ptr<const DataSource>> source = engine_state(self)->core->registry.lookup(source_id);
    // Both the archive declaration and the registry entry must exist; either one missing gives the
    // same invalid-request error naming the id.
    if (declaration == nullptr || !source.ok()) {
      return raise_invalid_request("Argumento 'source_id' inválido: '" + std::string(source_id) +
                                   "' não tem acervo DATASUS declarado");
    }
    const archive::SourceDescription description =
        archive::describe_archive(*declaration, (*source)->metadata().display_name);
    // An empty schema leaves the error from Arrow, the pyarrow import or the pyarrow.schema call.
    Ref schema = canonical_schema(**source);
    if (!schema) return nullptr;
    // The keys of the returned dict; available is always True, since a source that cannot be
    // described was refused above.
    const std::pair<const char*, Ref> items[] = {
        {"id", Ref::steal(to_python(description.id))},
        {"display_name", Ref::steal(to_python(description.display_name))},
        {"periodicity", Ref::steal(to_python(description.periodicity))},
        {"group_argument", Ref::steal(to_python(description.group_argument))},
        {"eras", dict_list(description.eras, era_dict)},
        {"groups", dict_list(description.groups, group_dict)},
        {"jurisdictions", text_list(description.jurisdictions)},
        {"extra_filters", text_list(description.extra_filter_keys)},
        {"schema", std::move(schema)},
        {"available", Ref::steal(to_python_bool(true))},
    };
    return dict_of(items).release();
  });
}

}  // namespace vantora::py
