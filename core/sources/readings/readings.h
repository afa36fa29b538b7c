// The readings of raw fields: each gives, row by row, the value of one field of the
// decoded table as the kind it reads (text, unsigned, float, boolean, date), or nothing
// when the row holds no such value. A reading never fails; the rules decide what
// nothing becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <arrow/array.h>
#include <arrow/type.h>

#include "core/domain/unicode.h"
#include "core/sources/readings/raw_table.h"
#include "core/sources/readings/text_dates.h"
#include "core/sources/short_text_memo.h"

namespace vantora {

// Value-as-text: a text column trimmed of white space (possibly empty).
class TextReading {
 public:
  TextReading(const RawTable& table, std::string_view field);
  bool present() const { return text_ != nullptr; }
  std::optional<std::string_view> at(std::int64_t row) const;

 private:
  const arrow::StringArray* text_ = nullptr;
};

// Unsigned 32-bit reading: unsigned columns as they are, signed 64-bit in [0, 2^32),
// signed 32-bit when not negative, text holding an optional "+" and decimal digits only.
class UnsignedReading {
 public:
  UnsignedReading(const RawTable& table, std::string_view field);
  std::optional<std::uint32_t> at(std::int64_t row) const;

 private:
  // Declared first: the constructor sets it while resolving column_.
  arrow::Type::type type_ = arrow::Type::NA;
  const arrow::Array* column_ = nullptr;
};

// 64-bit float reading: float columns (32-bit widened), signed 64-bit converted, text in
// decimal floating-point syntax (a decimal comma is refused).
class FloatReading {
 public:
  FloatReading(const RawTable& table, std::string_view field);
  std::optional<double> at(std::int64_t row) const;

 private:
  // Declared first: the constructor sets it while resolving column_.
  arrow::Type::type type_ = arrow::Type::NA;
  const arrow::Array* column_ = nullptr;
};

// Boolean reading: DBF logical columns, or text (trimmed, upper-cased) among
// 1 S T SIM TRUE (true) and 0 F N NAO NÃO FALSE (false).
class BooleanReading {
 public:
  BooleanReading(const RawTable& table, std::string_view field);
  std::optional<bool> at(std::int64_t row) const;

 private:
  // Declared first: the constructor sets it while resolving column_.
  arrow::Type::type type_ = arrow::Type::NA;
  const arrow::Array* column_ = nullptr;
};

// Date reading, in days since 1970-01-01: DBF date columns, and text columns only when the
// source declares a text pattern. An impossible calendar date gives no value.
class DateReading {
 public:
  DateReading(const RawTable& table, std::string_view field, TextDate text_dates = TextDate::kNone);
  std::optional<std::int32_t> at(std::int64_t row) const;

 private:
  std::optional<std::int32_t> read_text(std::string_view raw) const;

  const arrow::Date32Array* dates_ = nullptr;
  const arrow::StringArray* text_ = nullptr;
  TextDate text_dates_ = TextDate::kNone;
  // A column holds few distinct dates.
  mutable ShortTextMemo<std::optional<std::int32_t>> remembered_;
};

// Row readings are called once per row and value by every rule: their bodies are below,
// always inlined, so no optional result crosses a call in a rule's loop (returned through
// memory, it costs a store-forwarding stall per value). Text needing parsing
// goes to these out-of-line parsers, which report failure by their result.
namespace reading_detail {
bool parse_unsigned(std::string_view text, std::uint32_t* value) noexcept;
bool parse_float(std::string_view text, double* value) noexcept;
}  // namespace reading_detail

[[gnu::always_inline]] inline std::optional<std::string_view> TextReading::at(std::int64_t row) const {
  if (text_ == nullptr || text_->IsNull(row)) return std::nullopt;
  return trim_unicode(text_->GetView(row));
}

[[gnu::always_inline]] inline std::optional<std::uint32_t> UnsignedReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  switch (type_) {
    case arrow::Type::UINT32:
      return static_cast<const arrow::UInt32Array*>(column_)->Value(row);
    case arrow::Type::UINT16:
      return static_cast<const arrow::UInt16Array*>(column_)->Value(row);
    case arrow::Type::UINT8:
      return static_cast<const arrow::UInt8Array*>(column_)->Value(row);
    case arrow::Type::INT64: {
      const std::int64_t v = static_cast<const arrow::Int64Array*>(column_)->Value(row);
      if (v < 0 || v > std::int64_t{0xFFFFFFFF}) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    }
    case arrow::Type::INT32: {
      const std::int32_t v = static_cast<const arrow::Int32Array*>(column_)->Value(row);
      if (v < 0) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    }
    case arrow::Type::STRING: {
      std::uint32_t value = 0;
      const auto text = trim_unicode(static_cast<const arrow::StringArray*>(column_)->GetView(row));
      if (!reading_detail::parse_unsigned(text, &value)) return std::nullopt;
      return value;
    }
    default:
      return std::nullopt;
  }
}

[[gnu::always_inline]] inline std::optional<double> FloatReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  switch (type_) {
    case arrow::Type::DOUBLE:
      return static_cast<const arrow::DoubleArray*>(column_)->Value(row);
    case arrow::Type::FLOAT:
      return static_cast<double>(static_cast<const arrow::FloatArray*>(column_)->Value(row));
    case arrow::Type::INT64:
      return static_cast<double>(static_cast<const arrow::Int64Array*>(column_)->Value(row));
    case arrow::Type::STRING: {
      double value = 0.0;
      const auto text = trim_unicode(static_cast<const arrow::StringArray*>(column_)->GetView(row));
      if (!reading_detail::parse_float(text, &value)) return std::nullopt;
      return value;
    }
    default:
      return std::nullopt;
  }
}

[[gnu::always_inline]] inline std::optional<std::int32_t> DateReading::at(std::int64_t row) const {
  if (dates_ != nullptr) {
    if (dates_->IsNull(row)) return std::nullopt;
    return dates_->Value(row);
  }
  if (text_ == nullptr || text_->IsNull(row)) return std::nullopt;
  return read_text(text_->GetView(row));
}

[[gnu::always_inline]] inline std::optional<std::int32_t> DateReading::read_text(std::string_view raw) const {
  return remembered_.get(raw, [this](std::string_view text) -> std::optional<std::int32_t> {
    std::int32_t days = 0;
    if (!parse_text_date(trim_unicode(text), text_dates_, &days)) return std::nullopt;
    return days;
  });
}

}  // namespace vantora
