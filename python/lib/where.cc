/*
 * Turns a where= dictionary into RecordConditions. Each key becomes a FieldCondition whose any_of
 * list gets one ValueMatch for the value, or one for each element of a list value. Strings become
 * equality or prefix matches. A date becomes a one-day date range counted in days since
 * 1970-01-01, and a number becomes a range from itself to itself. A two-element tuple of numbers,
 * or of dates, becomes an inclusive range. A failing step returns false with an exception set, and
 * leaves conditions partly filled.
 */
#include "python/lib/where.h"

#include <datetime.h>

#include <string>

#include "python/lib/errors.h"
#include "python/lib/ref.h"

namespace vantora::py {

namespace {

// date.toordinal() of 1970-01-01.
constexpr long kEpochOrdinal = 719163;

constexpr const char* kForms =
    "um texto, um prefixo terminado em '*', um número, uma data, uma tupla (mínimo, máximo) ou uma lista deles";

// bool is excluded because Python's bool subclasses int, so True would otherwise pass as the
// number 1.
bool is_number(PyObject* value) {
  return !PyBool_Check(value) && (PyLong_Check(value) || PyFloat_Check(value));
}

// For example, date(1970, 1, 2).toordinal() is 719164, so the day stored is 1.
bool day_of(PyObject* value, std::int32_t* day) {
  Ref ordinal = Ref::steal(PyObject_CallMethod(value, "toordinal", nullptr));
  if (!ordinal) return false;
  const long days = PyLong_AsLong(ordinal.get());
  if (days == -1 && PyErr_Occurred()) return false;
  *day = static_cast<std::int32_t>(days - kEpochOrdinal);
  return true;
}

bool refuse(const std::string& field) {
  raise_type_error("where=: o valor do campo '" + field + "' deve ser " + kForms);
  return false;
}

// One form, not a list.
bool parse_form(PyObject* value, const std::string& field, std::vector<ValueMatch>* any_of) {
  if (PyUnicode_Check(value)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) return false;
    std::string s(text, static_cast<std::size_t>(size));
    // "J18*" becomes a prefix match on "J18". A string that does not end in '*' is an equality
    // match.
    if (!s.empty() && s.back() == '*') {
      s.pop_back();
      any_of->push_back(ValueMatch::prefix(std::move(s)));
    } else {
      any_of->push_back(ValueMatch::equals(std::move(s)));
    }
    return true;
  }
  // datetime subclasses date, so a datetime is rejected here and falls through to refuse.
  if (PyDate_Check(value) && !PyDateTime_Check(value)) {
    std::int32_t day = 0;
    if (!day_of(value, &day)) return false;
    any_of->push_back(ValueMatch::date_range(day, day));
    return true;
  }
  if (is_number(value)) {
    const double number = PyFloat_AsDouble(value);
    if (number == -1.0 && PyErr_Occurred()) return false;
    any_of->push_back(ValueMatch::number_range(number, number));
    return true;
  }
  if (PyTuple_Check(value) && PyTuple_GET_SIZE(value) == 2) {
    PyObject* low = PyTuple_GET_ITEM(value, 0);
    PyObject* high = PyTuple_GET_ITEM(value, 1);
    if (is_number(low) && is_number(high)) {
      const double lo = PyFloat_AsDouble(low);
      const double hi = PyFloat_AsDouble(high);
      // One check covers both conversions, since each returns -1.0 with an error set on failure.
      if (PyErr_Occurred()) return false;
      any_of->push_back(ValueMatch::number_range(lo, hi));
      return true;
    }
    // A tuple that mixes a number and a date, or has any other element types, falls through to
    // refuse.
    const bool dates = PyDate_Check(low) && !PyDateTime_Check(low) && PyDate_Check(high) && !PyDateTime_Check(high);
    if (dates) {
      std::int32_t lo = 0, hi = 0;
      if (!day_of(low, &lo) || !day_of(high, &hi)) return false;
      any_of->push_back(ValueMatch::date_range(lo, hi));
      return true;
    }
  }
  return refuse(field);
}

}  // namespace

bool parse_where(PyObject* where, RecordConditions* conditions) {
  // The datetime C API is imported on the first call, because PyDate_Check and PyDateTime_Check
  // depend on it.
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) return false;
  }
  if (!PyDict_Check(where)) {
    raise_type_error("where= deve ser um dicionário de nome de campo para valor");
    return false;
  }
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(where, &position, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      raise_type_error("where=: os nomes de campo devem ser textos");
      return false;
    }
    const char* name = PyUnicode_AsUTF8(key);
    if (name == nullptr) return false;
    FieldCondition condition{name, {}};
    // Only a list is read as alternatives, since a tuple is the range form. An empty list yields a
    // condition with an empty any_of.
    if (PyList_Check(value)) {
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
        if (!parse_form(PyList_GET_ITEM(value, i), condition.field, &condition.any_of)) return false;
      }
    } else if (!parse_form(value, condition.field, &condition.any_of)) {
      return false;
    }
    conditions->push_back(std::move(condition));
  }
  return true;
}

}  // namespace vantora::py
