// The one argument parser of the module. Every entry point declares its signature
// once and converts each argument through the typed readers below; every refusal is
// a TypeError naming the function and the argument (a ValueError for a path holding a
// NUL), raised before engine code runs. Integer arguments refuse bool: True is not year 1.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::py {

struct Signature {
  static constexpr std::size_t kMaxParams = 16;
  const char* function;                 // name shown in messages, e.g. "fetch"
  std::initializer_list<const char*> params;
  std::size_t required;                 // the first `required` params have no default
  std::size_t positional = kMaxParams;  // params from this index on are keyword-only
};

class Arguments {
 public:
  // Matches positional then keyword arguments (METH_FASTCALL | METH_KEYWORDS).
  // Returns nullopt with TypeError set for a missing, unknown or repeated argument.
  static std::optional<Arguments> parse(const Signature& signature, PyObject* const* args,
                                        Py_ssize_t nargsf, PyObject* kwnames);
  // The same from a tuple and a dict (or nullptr), as a type's tp_new receives them.
  static std::optional<Arguments> parse(const Signature& signature, PyObject* args, PyObject* kwargs);

  // The argument object (borrowed), or nullptr when it was not given.
  PyObject* raw(std::size_t index) const noexcept { return slots_[index]; }
  // Given and not None.
  bool has(std::size_t index) const noexcept {
    return slots_[index] != nullptr && slots_[index] != Py_None;
  }

  // Each reader leaves `out` untouched when the argument was not given (so the caller's
  // default stands) and returns false with TypeError set when the value is refused.
  // The optional readers also take None as "absent"; the others refuse None.
  bool text(std::size_t index, std::string_view* out) const;
  bool optional_text(std::size_t index, std::optional<std::string_view>* out) const;
  // A file-system path given as str. A NUL inside it is refused with ValueError, as
  // open() does: the system would otherwise cut the path there and write elsewhere.
  bool path(std::size_t index, std::string_view* out) const;
  bool flag(std::size_t index, bool* out) const;
  bool u8(std::size_t index, std::uint8_t* out) const;
  bool u16(std::size_t index, std::uint16_t* out) const;
  bool u64(std::size_t index, std::uint64_t* out) const;
  bool optional_u8(std::size_t index, std::optional<std::uint8_t>* out) const;
  bool optional_u16(std::size_t index, std::optional<std::uint16_t>* out) const;
  bool f64(std::size_t index, double* out) const;
  // A finite number of seconds above zero and at most kMaxSeconds.
  bool seconds(std::size_t index, std::chrono::nanoseconds* out) const;
  static constexpr double kMaxSeconds = 1e9;
  // dict[str, str], or None for an empty map.
  bool text_map(std::size_t index, std::map<std::string, std::string>* out) const;
  // A finite number (int or float, never a bool) that is not negative.
  bool non_negative_number(std::size_t index, double* out) const;
  // A sequence (never a str) of str.
  bool text_sequence(std::size_t index, std::vector<std::string>* out) const;
  // A sequence (never a str) of integers in 0..max_value.
  bool u16_sequence(std::size_t index, std::vector<std::uint16_t>* out) const;
  bool optional_u16_sequence(std::size_t index,
                             std::optional<std::vector<std::uint16_t>>* out) const;
  // One path or several: a str or os.PathLike, or a sequence (never a str) of them. Each
  // path holding a NUL is refused with ValueError, as path() does.
  bool path_list(std::size_t index, std::vector<std::string>* out) const;
  // A sequence (never a str) of str, or None for absent.
  bool optional_text_list(std::size_t index, std::optional<std::vector<std::string>>* out) const;
  // None, a str (into `word`) or a sequence of str (into `names`).
  bool word_or_texts(std::size_t index, std::optional<std::string>* word,
                     std::optional<std::vector<std::string>>* names) const;
  // One value or any iterable of them (a list, a tuple, a range; a str is one value, never
  // its characters): str items for `texts`, int items in 0..max_value for `numbers`. Not
  // given or None leaves `out` empty.
  bool texts(std::size_t index, std::vector<std::string>* out) const;
  bool numbers(std::size_t index, std::uint64_t max_value, std::vector<int>* out) const;

 private:
  Arguments(const Signature& signature) : signature_(&signature) {}
  bool refuse(std::size_t index, std::string_view expected, PyObject* value) const;
  bool unsigned_in(std::size_t index, PyObject* value, std::uint64_t max_value,
                   std::uint64_t* out) const;
  // Calls `one` on the value, or on each item when it is an iterable other than str and
  // bytes; false as soon as `one` is.
  template <typename One>
  bool one_or_each(std::size_t index, std::string_view expected, One one) const;

  const Signature* signature_;
  std::array<PyObject*, Signature::kMaxParams> slots_{};
};

}  // namespace vantora::py
