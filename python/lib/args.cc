/*
 * Turns the raw arguments of a Python call into C++ values for the entry points. parse matches
 * positional and then keyword arguments against a Signature and fills fixed slots, one per
 * parameter, leaving nullptr where nothing was given; the tuple/dict overload rebuilds the vector
 * layout and delegates to it. The typed readers each convert one slot, treat an empty slot as
 * keeping the caller's default, and on refusal set an exception (mostly TypeError through refuse)
 * and return false. Integer readers all go through unsigned_in, and the iterable readers share
 * one_or_each or their own iterator loops. Arguments keeps a pointer to its Signature, so the
 * Signature must outlive it.
 */
#include "python/lib/args.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "python/lib/errors.h"
#include "python/lib/ref.h"

namespace vantora::py {

namespace {

// Indexes the initializer_list through begin(), since it has no operator[]; index must be below
// params.size().
const char* param_name(const Signature& signature, std::size_t index) {
  return signature.params.begin()[index];
}

std::string type_name(PyObject* value) { return Py_TYPE(value)->tp_name; }

// Matched by type name, so no NumPy header or import is needed.
bool is_numpy_bool(PyObject* value) {
  const char* name = Py_TYPE(value)->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

// repr(value), or "?" when it cannot be had.
std::string repr_text(PyObject* value) {
  // PyObject_Repr can fail when __repr__ raises; that error is cleared so the message built around
  // this text is the one raised.
  Ref shown = Ref::steal(PyObject_Repr(value));
  const char* text = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return text;
}

}  // namespace

std::optional<Arguments> Arguments::parse(const Signature& signature, PyObject* const* args,
                                          Py_ssize_t nargsf, PyObject* kwnames) {
  Arguments parsed(signature);
  const std::size_t count = signature.params.size();
  // PyVectorcall_NARGS strips the PY_VECTORCALL_ARGUMENTS_OFFSET flag from nargsf; the plain count
  // passed by the tuple overload comes through unchanged.
  const auto positional = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
  // Checked before any slot is filled, so the positional copy below stays within slots_ while the
  // signature has at most kMaxParams names.
  if (positional > count) {
    raise_type_error(std::string(signature.function) + "() takes at most " + std::to_string(count) +
                     " arguments (" + std::to_string(positional) + " given)");
    return std::nullopt;
  }
  // positional defaults to kMaxParams, so this only fires for signatures with keyword-only
  // parameters; e.g. positional 1 with two args given reads "takes at most 1 positional arguments
  // (2 given)".
  if (positional > signature.positional) {
    const std::string most = signature.positional == 0 ? "no positional arguments"
                                                       : "at most " + std::to_string(signature.positional) +
                                                             " positional arguments";
    raise_type_error(std::string(signature.function) + "() takes " + most + " (" + std::to_string(positional) +
                     " given)");
    return std::nullopt;
  }
  // Borrowed pointers; the slots after the positional ones stay nullptr from the value-initialized
  // array.
  for (std::size_t i = 0; i < positional; ++i) parsed.slots_[i] = args[i];

  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t key_size = 0;
    // A failed conversion of a keyword name leaves its exception set and is passed up as is.
    const char* key_text = PyUnicode_AsUTF8AndSize(key, &key_size);
    if (key_text == nullptr) return std::nullopt;
    const std::string_view name(key_text, static_cast<std::size_t>(key_size));
    std::size_t index = 0;
    while (index < count && name != param_name(signature, index)) ++index;
    if (index == count) {
      raise_type_error(std::string(signature.function) + "() got an unexpected keyword argument '" +
                       std::string(name) + "'");
      return std::nullopt;
    }
    // A keyword naming a slot already filled by position is refused with Python's own wording.
    if (parsed.slots_[index] != nullptr) {
      raise_type_error(std::string(signature.function) + "() got multiple values for argument '" +
                       std::string(name) + "'");
      return std::nullopt;
    }
    // In the vector layout the keyword values follow the positional ones in args, in kwnames
    // order.
    parsed.slots_[index] = args[positional + static_cast<std::size_t>(k)];
  }

  // Only the first `required` slots are checked, so required parameters must come first in params;
  // pos is 1-based, e.g. a missing first argument reads "(pos 1)".
  for (std::size_t i = 0; i < signature.required; ++i) {
    if (parsed.slots_[i] == nullptr) {
      raise_type_error(std::string(signature.function) + "() missing required argument '" +
                       param_name(signature, i) + "' (pos " + std::to_string(i + 1) + ")");
      return std::nullopt;
    }
  }
  // Returned by value, copying the slot array and the Signature pointer.
  return parsed;
}

std::optional<Arguments> Arguments::parse(const Signature& signature, PyObject* args, PyObject* kwargs) {
  const Py_ssize_t positional = PyTuple_GET_SIZE(args);
  const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
  // One flat array of positional values followed by keyword values, the layout the vector overload
  // expects.
  std::vector<PyObject*> values(static_cast<std::size_t>(positional + keywords));
  for (Py_ssize_t i = 0; i < positional; ++i) values[static_cast<std::size_t>(i)] = PyTuple_GET_ITEM(args, i);
  Ref names;
  if (keywords > 0) {
    // A new tuple of the dict's keys, in iteration order, serves as kwnames.
    names = Ref::steal(PyTuple_New(keywords));
    if (!names) return std::nullopt;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    // k advances with each entry, so names[k] and values[positional + k] stay paired.
    for (Py_ssize_t k = 0; PyDict_Next(kwargs, &position, &key, &value); ++k) {
      // PyTuple_SET_ITEM steals a reference, so the borrowed key is increfed first and names owns
      // one reference per key.
      Py_INCREF(key);
      PyTuple_SET_ITEM(names.get(), k, key);
      values[static_cast<std::size_t>(positional + k)] = value;
    }
  }
  // The values stay borrowed from `args` and `kwargs`, which outlive the call.
  return parse(signature, values.data(), positional, names.get());
}

// Always returns false so readers can write `return refuse(...)`; e.g. "f(): argument 'x' must be
// str, not int".
bool Arguments::refuse(std::size_t index, std::string_view expected, PyObject* value) const {
  raise_type_error(std::string(signature_->function) + "(): argument '" +
                   param_name(*signature_, index) + "' must be " + std::string(expected) + ", not " +
                   type_name(value));
  return false;
}

bool Arguments::text(std::size_t index, std::string_view* out) const {
  PyObject* value = slots_[index];
  // Not given: out keeps the caller's value and the call succeeds.
  if (value == nullptr) return true;
  if (!PyUnicode_Check(value)) return refuse(index, "str", value);
  Py_ssize_t size = 0;
  // The view points into the UTF-8 buffer cached on the str object, valid while that borrowed
  // object lives, that is, during the call.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    // Encoding fails for lone surrogates; that UnicodeEncodeError is replaced by a TypeError.
    PyErr_Clear();
    return refuse(index, "str encodable as UTF-8", value);
  }
  *out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

bool Arguments::optional_text(std::size_t index, std::optional<std::string_view>* out) const {
  if (slots_[index] == nullptr) return true;
  // None clears the optional, whereas text() refuses None as not a str.
  if (slots_[index] == Py_None) {
    out->reset();
    return true;
  }
  std::string_view view;
  if (!text(index, &view)) return false;
  *out = view;
  return true;
}

bool Arguments::path(std::size_t index, std::string_view* out) const {
  std::string_view view;
  if (slots_[index] == nullptr) return true;
  if (!text(index, &view)) return false;
  // Checked on the decoded text, so a NUL anywhere in the str is found.
  if (view.find('\0') != std::string_view::npos) {
    raise_value_error(std::string(signature_->function) + "(): argument '" +
                      param_name(*signature_, index) + "' contains an embedded null byte");
    return false;
  }
  *out = view;
  return true;
}

bool Arguments::flag(std::size_t index, bool* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  // Exact bools compare by identity against Py_True.
  if (PyBool_Check(value)) {
    *out = value == Py_True;
    return true;
  }
  if (is_numpy_bool(value)) {
    // A NumPy bool is not a Python bool, so its truth comes from PyObject_IsTrue; -1 means it
    // raised, and that exception is passed up.
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return false;
    *out = truth == 1;
    return true;
  }
  return refuse(index, "bool", value);
}

bool Arguments::unsigned_in(std::size_t index, PyObject* value, std::uint64_t max_value,
                            std::uint64_t* out) const {
  // bool is an int subclass to Python, but a switch given where a number is meant is a
  // mistake (year=True would be year 1); NumPy's bool has __index__ too.
  if (PyUnicode_Check(value) || PyFloat_Check(value) || value == Py_None || PyBool_Check(value) ||
      is_numpy_bool(value)) {
    return refuse(index, "int", value);
  }
  // PyNumber_Index accepts int and any object with __index__, returning a Python int; other types
  // fail and are refused as not int.
  Ref number = Ref::steal(PyNumber_Index(value));
  if (!number) {
    PyErr_Clear();
    return refuse(index, "int", value);
  }
  // Negative values and values beyond 64 bits raise OverflowError here.
  const unsigned long long converted = PyLong_AsUnsignedLongLong(number.get());
  // Compared first; on an error converted is the all-ones value, and the check below decides.
  bool out_of_range = converted > max_value;
  // The all-ones value is also a real result (2^64-1), so PyErr_Occurred tells a failure from it.
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // Only OverflowError means out of range; any other error is passed up as is.
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
    PyErr_Clear();
    out_of_range = true;
  }
  if (out_of_range) {
    // Reported as TypeError with the converted value, e.g. u8 given 300 reads "must be an integer
    // in 0..255, got 300", and given -5 reads "got -5".
    raise_type_error(std::string(signature_->function) + "(): argument '" +
                     param_name(*signature_, index) + "' must be an integer in 0.." +
                     std::to_string(max_value) + ", got " + repr_text(number.get()));
    return false;
  }
  *out = converted;
  return true;
}

bool Arguments::u8(std::size_t index, std::uint8_t* out) const {
  if (slots_[index] == nullptr) return true;
  std::uint64_t value = 0;
  // Bounded by UINT8_MAX, so the narrowing cast below is exact.
  if (!unsigned_in(index, slots_[index], UINT8_MAX, &value)) return false;
  *out = static_cast<std::uint8_t>(value);
  return true;
}

bool Arguments::u16(std::size_t index, std::uint16_t* out) const {
  if (slots_[index] == nullptr) return true;
  std::uint64_t value = 0;
  if (!unsigned_in(index, slots_[index], UINT16_MAX, &value)) return false;
  *out = static_cast<std::uint16_t>(value);
  return true;
}

bool Arguments::u64(std::size_t index, std::uint64_t* out) const {
  if (slots_[index] == nullptr) return true;
  // With UINT64_MAX as the bound, only the OverflowError path catches values that are too large.
  return unsigned_in(index, slots_[index], UINT64_MAX, out);
}

bool Arguments::optional_u8(std::size_t index, std::optional<std::uint8_t>* out) const {
  if (slots_[index] == nullptr) return true;
  if (slots_[index] == Py_None) {
    out->reset();
    return true;
  }
  std::uint8_t value = 0;
  if (!u8(index, &value)) return false;
  *out = value;
  return true;
}

bool Arguments::optional_u16(std::size_t index, std::optional<std::uint16_t>* out) const {
  if (slots_[index] == nullptr) return true;
  if (slots_[index] == Py_None) {
    out->reset();
    return true;
  }
  std::uint16_t value = 0;
  if (!u16(index, &value)) return false;
  *out = value;
  return true;
}

bool Arguments::f64(std::size_t index, double* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  // An exact float is read directly; subclasses and other numbers go through PyFloat_AsDouble,
  // which uses __float__ or __index__.
  if (PyFloat_CheckExact(value)) {
    *out = PyFloat_AS_DOUBLE(value);
    return true;
  }
  // A bool is not refused here and reads as 0.0 or 1.0; seconds and non_negative_number refuse it
  // before calling f64.
  if (PyUnicode_Check(value) || PyBytes_Check(value)) return refuse(index, "float", value);
  const double converted = PyFloat_AsDouble(value);
  if (converted == -1.0 && PyErr_Occurred()) {
    // An int beyond the float range is refused like any other unconvertible value.
    const bool too_large = PyErr_ExceptionMatches(PyExc_OverflowError);
    PyErr_Clear();
    return refuse(index, too_large ? "a number within the float range" : "float", value);
  }
  *out = converted;
  return true;
}

bool Arguments::seconds(std::size_t index, std::chrono::nanoseconds* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  // True would be one second: a switch where a duration is meant is a mistake.
  if (PyBool_Check(value) || is_numpy_bool(value)) return refuse(index, "float", value);
  double number = 0;
  if (!f64(index, &number)) return false;
  // NaN, infinities, zero and negatives are refused; with kMaxSeconds at 1e9, number * 1e9 below
  // is at most 1e18, within int64.
  if (!std::isfinite(number) || number <= 0 || number > kMaxSeconds) {
    raise_type_error(std::string(signature_->function) + "(): argument '" + param_name(*signature_, index) +
                     "' must be a number of seconds above 0 and at most 1e9, got " + repr_text(value));
    return false;
  }
  *out = std::max(std::chrono::nanoseconds(1),
                  std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(number * 1e9))));
  return true;
}

bool Arguments::text_map(std::size_t index, std::map<std::string, std::string>* out) const {
  PyObject* value = slots_[index];
  // None, like not given, leaves out unchanged, so the caller's map stands.
  if (value == nullptr || value == Py_None) return true;
  if (!PyDict_Check(value)) return refuse(index, "dict[str, str]", value);
  PyObject* key = nullptr;
  PyObject* item = nullptr;
  Py_ssize_t position = 0;
  std::map<std::string, std::string> converted;
  // Built in a local map, so out is replaced only when every pair converts; one non-str key or
  // value, or one that fails UTF-8, refuses the whole dict.
  while (PyDict_Next(value, &position, &key, &item)) {
    Py_ssize_t key_size = 0;
    Py_ssize_t item_size = 0;
    const char* key_text = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &key_size) : nullptr;
    const char* item_text =
        PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &item_size) : nullptr;
    if (key_text == nullptr || item_text == nullptr) {
      PyErr_Clear();
      return refuse(index, "dict[str, str]", value);
    }
    // A later key with the same text replaces the earlier one.
    converted.insert_or_assign(std::string(key_text, static_cast<std::size_t>(key_size)),
                               std::string(item_text, static_cast<std::size_t>(item_size)));
  }
  *out = std::move(converted);
  return true;
}

bool Arguments::non_negative_number(std::size_t index, double* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  // bool is refused before f64, which would take True as 1.0.
  if (PyBool_Check(value) || is_numpy_bool(value)) return refuse(index, "a number", value);
  double number = 0;
  if (!f64(index, &number)) return false;
  // Zero is accepted here, unlike seconds(); NaN and infinities are refused.
  if (!std::isfinite(number) || number < 0) {
    raise_type_error(std::string(signature_->function) + "(): argument '" + param_name(*signature_, index) +
                     "' must be a finite number not below 0, got " + repr_text(value));
    return false;
  }
  *out = number;
  return true;
}

bool Arguments::text_sequence(std::size_t index, std::vector<std::string>* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  // str, bytes and bytearray are sequences but are refused whole rather than read item by item.
  if (PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value) || !PySequence_Check(value)) {
    return refuse(index, "a sequence of str", value);
  }
  // PySequence_Fast gives a list or tuple, so items are read by index below; its own message is
  // replaced by refuse's.
  Ref items = Ref::steal(PySequence_Fast(value, "a sequence of str"));
  if (!items) {
    PyErr_Clear();
    return refuse(index, "a sequence of str", value);
  }
  std::vector<std::string> converted;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  converted.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    // Borrowed from items, which lives to the end of the loop.
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    Py_ssize_t size = 0;
    const char* data = PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &size) : nullptr;
    if (data == nullptr) {
      PyErr_Clear();
      // The refusal names the offending item's type, not the sequence's.
      return refuse(index, "a sequence of str", item);
    }
    converted.emplace_back(data, static_cast<std::size_t>(size));
  }
  *out = std::move(converted);
  return true;
}

bool Arguments::u16_sequence(std::size_t index, std::vector<std::uint16_t>* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  if (PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value) ||
      !PySequence_Check(value)) {
    return refuse(index, "a sequence of int", value);
  }
  // Iterated rather than indexed; the size below is only a reserve hint.
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) {
    PyErr_Clear();
    return refuse(index, "a sequence of int", value);
  }
  std::vector<std::uint16_t> converted;
  const Py_ssize_t hint = PySequence_Size(value);
  if (hint > 0) converted.reserve(static_cast<std::size_t>(hint));
  // A failing __len__ is not fatal; its error is cleared so the loop's end check does not see it.
  if (hint < 0) PyErr_Clear();
  // PyIter_Next returns nullptr both at the end and on error; PyErr_Occurred after the loop tells
  // them apart.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    std::uint64_t element = 0;
    // Each element follows the integer rules, so one bool or out-of-range item fails the call and
    // out stays untouched.
    if (!unsigned_in(index, item.get(), UINT16_MAX, &element)) return false;
    converted.push_back(static_cast<std::uint16_t>(element));
  }
  if (PyErr_Occurred()) return false;
  *out = std::move(converted);
  return true;
}

bool Arguments::word_or_texts(std::size_t index, std::optional<std::string>* word,
                              std::optional<std::vector<std::string>>* names) const {
  PyObject* value = slots_[index];
  if (value == nullptr || value == Py_None) return true;
  std::string_view view;
  // A str is one word, never its characters.
  if (PyUnicode_Check(value)) {
    if (!text(index, &view)) return false;
    *word = std::string(view);
    return true;
  }
  constexpr std::string_view kExpected = "None, str or a sequence of str";
  if (PyBytes_Check(value) || PyByteArray_Check(value) || !PySequence_Check(value)) {
    return refuse(index, kExpected, value);
  }
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) {
    PyErr_Clear();
    return refuse(index, kExpected, value);
  }
  std::vector<std::string> converted;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_Check(item.get()) ? PyUnicode_AsUTF8AndSize(item.get(), &size) : nullptr;
    if (utf8 == nullptr) {
      PyErr_Clear();
      // Unlike text_sequence, the refusal names the whole value's type.
      return refuse(index, kExpected, value);
    }
    converted.emplace_back(utf8, static_cast<std::size_t>(size));
  }
  if (PyErr_Occurred()) return false;
  *names = std::move(converted);
  return true;
}

bool Arguments::optional_u16_sequence(std::size_t index,
                                      std::optional<std::vector<std::uint16_t>>* out) const {
  if (slots_[index] == nullptr) return true;
  if (slots_[index] == Py_None) {
    out->reset();
    return true;
  }
  std::vector<std::uint16_t> values;
  if (!u16_sequence(index, &values)) return false;
  *out = std::move(values);
  return true;
}

namespace {

// The text of one str or os.PathLike, or nullopt with TypeError (or ValueError for a NUL) set.
std::optional<std::string> one_path(PyObject* value) {
  // PyOS_FSPath returns str or bytes for a str, bytes or os.PathLike, and sets TypeError for
  // anything else.
  Ref converted = Ref::steal(PyOS_FSPath(value));
  if (!converted) return std::nullopt;
  // bytes are decoded with the file-system encoding; a str is moved through without a new
  // reference.
  Ref text = PyBytes_Check(converted.get())
                 ? Ref::steal(PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(converted.get()),
                                                              PyBytes_GET_SIZE(converted.get())))
                 : std::move(converted);
  if (!text) return std::nullopt;
  Py_ssize_t size = 0;
  // Fails with its exception set for text that cannot be UTF-8, such as lone surrogates.
  const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (data == nullptr) return std::nullopt;
  std::string path(data, static_cast<std::size_t>(size));
  if (path.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return std::nullopt;
  }
  return path;
}

bool is_single_path(PyObject* value) {
  // bytes counts as one path here, unlike in the text readers, and anything with __fspath__ is
  // tried as a path.
  return PyUnicode_Check(value) || PyBytes_Check(value) || PyObject_HasAttrString(value, "__fspath__");
}

}  // namespace

bool Arguments::path_list(std::size_t index, std::vector<std::string>* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  constexpr std::string_view kExpected = "str, os.PathLike or a list of them";
  std::vector<std::string> paths;
  // One path is checked before the sequence branch, since str and bytes are sequences too.
  if (is_single_path(value)) {
    std::optional<std::string> path = one_path(value);
    if (!path) {
      // A TypeError from conversion becomes the uniform refusal; a ValueError for a NUL or a
      // decoding error is passed up as is.
      if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Clear();
        return refuse(index, kExpected, value);
      }
      return false;
    }
    paths.push_back(std::move(*path));
  } else {
    if (!PySequence_Check(value)) return refuse(index, kExpected, value);
    Ref iterator = Ref::steal(PyObject_GetIter(value));
    if (!iterator) {
      PyErr_Clear();
      return refuse(index, kExpected, value);
    }
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      // An item of another type refuses the whole value; an error from one_path inside the list is
      // passed up without being rewritten.
      if (!is_single_path(item.get())) return refuse(index, kExpected, value);
      std::optional<std::string> path = one_path(item.get());
      if (!path) return false;
      paths.push_back(std::move(*path));
    }
    if (PyErr_Occurred()) return false;
  }
  *out = std::move(paths);
  return true;
}

bool Arguments::optional_text_list(std::size_t index, std::optional<std::vector<std::string>>* out) const {
  PyObject* value = slots_[index];
  if (value == nullptr) return true;
  if (value == Py_None) {
    out->reset();
    return true;
  }
  constexpr std::string_view kExpected = "a list of str";
  // bytes is not refused here: it is iterated, and its int items then fail the str check.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return refuse(index, kExpected, value);
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) {
    PyErr_Clear();
    return refuse(index, kExpected, value);
  }
  std::vector<std::string> names;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!PyUnicode_Check(item.get())) return refuse(index, kExpected, value);
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(item.get(), &size);
    // A UTF-8 failure here keeps its UnicodeEncodeError rather than becoming a TypeError.
    if (data == nullptr) return false;
    names.emplace_back(data, static_cast<std::size_t>(size));
  }
  if (PyErr_Occurred()) return false;
  *out = std::move(names);
  return true;
}

template <typename One>
bool Arguments::one_or_each(std::size_t index, std::string_view expected, One one) const {
  PyObject* value = slots_[index];
  if (value == nullptr || value == Py_None) return true;
  // str, int and any object with __index__ count as one value, so NumPy integers pass as one
  // number.
  if (PyUnicode_Check(value) || PyLong_Check(value) || PyIndex_Check(value)) return one(value);
  // bytes and bytearray are iterable but refused outright, so they are never taken as a run of
  // small ints.
  if (PyBytes_Check(value) || PyByteArray_Check(value)) return refuse(index, expected, value);
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) {
    // Not an iterable: refused as one value is, with that value's own message.
    PyErr_Clear();
    return one(value);
  }
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    // Stops at the first refused item; the caller writes out only on success, so converted items
    // are then dropped.
    if (!one(item.get())) return false;
  }
  // The loop's nullptr means the end unless an exception is set.
  return PyErr_Occurred() == nullptr;
}

bool Arguments::texts(std::size_t index, std::vector<std::string>* out) const {
  std::vector<std::string> converted;
  // Collected locally so out changes only on full success.
  const bool ok = one_or_each(index, "str or an iterable of str", [&](PyObject* item) {
    if (!PyUnicode_Check(item)) return refuse(index, "str or an iterable of str", item);
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(item, &size);
    if (data == nullptr) {
      PyErr_Clear();
      return refuse(index, "str encodable as UTF-8", item);
    }
    converted.emplace_back(data, static_cast<std::size_t>(size));
    return true;
  });
  if (ok) *out = std::move(converted);
  return ok;
}

bool Arguments::numbers(std::size_t index, std::uint64_t max_value, std::vector<int>* out) const {
  std::vector<int> converted;
  const bool ok = one_or_each(index, "int or an iterable of int", [&](PyObject* item) {
    std::uint64_t number = 0;
    if (!unsigned_in(index, item, max_value, &number)) return false;
    // max_value must fit in int for this cast to keep the value.
    converted.push_back(static_cast<int>(number));
    return true;
  });
  if (ok) *out = std::move(converted);
  return ok;
}

}  // namespace vantora::py
