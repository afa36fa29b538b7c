/*
 * Builds each reading by resolving its column once against RawTable, recording the type found; the
 * per-row at bodies are inlined in the header. The out-of-line parsers here turn trimmed text into
 * unsigned and float values, and BooleanReading::at decodes logical and word columns.
 */
#include "core/sources/readings/readings.h"

#include <charconv>
#include <string>

#include "core/domain/case_mapping.h"

namespace vantora {
namespace {

// Unchecked downcast; callers use it only after matching the type id.
template <typename T>
const T& as(const arrow::Array* column) {
  return *static_cast<const T*>(column);
}

}  // namespace

TextReading::TextReading(const RawTable& table, std::string_view field)
    : text_(column_of<arrow::StringArray>(table, field, arrow::Type::STRING)) {}

// type_ is written by column_among while column_ is initialised, which is why the header declares
// it first.
UnsignedReading::UnsignedReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field,
                           {arrow::Type::UINT32, arrow::Type::UINT16, arrow::Type::UINT8, arrow::Type::INT64,
                            arrow::Type::INT32, arrow::Type::STRING},
                           type_)) {}

FloatReading::FloatReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field,
                           {arrow::Type::DOUBLE, arrow::Type::FLOAT, arrow::Type::INT64, arrow::Type::STRING},
                           type_)) {}

BooleanReading::BooleanReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field, {arrow::Type::BOOL, arrow::Type::STRING}, type_)) {}

// A missing column or a null cell gives no value.
std::optional<bool> BooleanReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  if (type_ == arrow::Type::BOOL) return as<arrow::BooleanArray>(column_).Value(row);
  std::string_view raw = trim_unicode(as<arrow::StringArray>(column_).GetView(row));
  // Checked on the trimmed bytes before upper-casing; "N\xC3\x83O" takes 4 bytes, so every
  // accepted word fits.
  if (raw.size() > 5) return std::nullopt;  // longest word: FALSE
  // Upper-casing lets " sim " become "SIM" and read true.
  const std::string word = to_upper_unicode(raw);
  for (std::string_view yes : {"1", "S", "T", "SIM", "TRUE"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "F", "N", "NAO", "N\xC3\x83O", "FALSE"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

// The text column is looked up only when a pattern is declared; with kNone, text fields read as no
// value.
DateReading::DateReading(const RawTable& table, std::string_view field, TextDate text_dates)
    : dates_(column_of<arrow::Date32Array>(table, field, arrow::Type::DATE32)),
      text_(text_dates != TextDate::kNone ? column_of<arrow::StringArray>(table, field, arrow::Type::STRING)
                                          : nullptr),
      text_dates_(text_dates) {}

namespace reading_detail {

// An optional "+" then decimal digits only, within 32 bits.
bool parse_unsigned(std::string_view text, std::uint32_t* value) noexcept {
  // from_chars does not take a '+' itself, so one is stripped here; "++5" and "-5" still fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // Trailing characters ("12a") or overflow ("4294967296") make the parse fail.
  return ec == std::errc() && end == text.data() + text.size();
}

// Decimal floating-point syntax; one leading "+" at most, and no sign after it.
bool parse_float(std::string_view text, double* value) noexcept {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // A sign after the stripped '+', as in "+-1", is refused; a lone leading '-' is left to
    // from_chars, which accepts it.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // Parsing stops at a comma, so "1,5" fails the full-length check.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace reading_detail

}  // namespace vantora
