// The readings and conversion helpers through which every adapter turns the fields of a
// decoded DBF table into canonical columns. A bad or missing raw value never fails a
// fetch: each helper substitutes its documented default or a null.
//
// Fields are looked up by their exact DBF name; a missing name, or a column of a type the
// reading does not accept, counts as absent in every row. Helpers read the table in place
// and build one column of exactly num_rows() values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/result.h>
#include <arrow/type.h>

#include "core/domain/unicode.h"
#include "core/sources/short_text_memo.h"

namespace vantora {

using ArrayPtr = std::shared_ptr<arrow::Array>;

// The decoded table as the helpers see it.
class RawTable {
 public:
  explicit RawTable(const arrow::RecordBatch& batch) : batch_(batch) {}
  // A table that also writes down, in `looked_up`, every field name asked of it: rules
  // run over an empty one tell which fields they read.
  RawTable(const arrow::RecordBatch& batch, std::vector<std::string>& looked_up)
      : batch_(batch), looked_up_(&looked_up) {}

  std::int64_t num_rows() const { return batch_.num_rows(); }
  // The first column named exactly `name`, or nullptr.
  const arrow::Array* column(std::string_view name) const;

 private:
  const arrow::RecordBatch& batch_;
  std::vector<std::string>* looked_up_ = nullptr;
};

// How a source writes dates in text fields. DBF date fields (type D) are always read;
// a text field holds a date only where the source declares its pattern.
enum class TextDate : std::uint8_t {
  kNone,
  // Exactly eight digits after trimming: year, month, day (real SIH files, C8).
  kYearMonthDay,
  // Exactly eight digits after trimming: day, month, year (real SIM and SINASC files, C8).
  kDayMonthYear,
  // Exactly six digits after trimming: year and month, read as the first day of that
  // month (competence months of real SIA files, C6).
  kYearMonth,
};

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
bool parse_text_date(std::string_view text, TextDate pattern, std::int32_t* days) noexcept;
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
    if (!reading_detail::parse_text_date(trim_unicode(text), text_dates_, &days)) return std::nullopt;
    return days;
  });
}

// Days since 1970-01-01 of eight ASCII digits YYYYMMDD, or nothing for anything else.
std::optional<std::int32_t> parse_year_month_day(std::string_view text) noexcept;
// Days since 1970-01-01 of eight ASCII digits DDMMYYYY, or nothing for anything else.
std::optional<std::int32_t> parse_day_month_year(std::string_view text) noexcept;
// Days since 1970-01-01 of the first day of the month written as six ASCII digits YYYYMM,
// or nothing for anything else.
std::optional<std::int32_t> parse_year_month(std::string_view text) noexcept;

// A column rule builds one canonical column from the raw table. Failures are the columnar
// library's own (allocation); bad raw values never fail.
using ColumnRule = std::function<arrow::Result<ArrayPtr>(const RawTable&)>;

// Text, never null: the trimmed value; `fallback` when null or absent.
ColumnRule text_or_default(std::string field, std::string fallback, int bytes_per_row = 8);
// Text, nullable: the trimmed value; null when empty, null or absent.
ColumnRule optional_text(std::string field, int bytes_per_row = 8);
// Text, never null: the trimmed value when non-empty, else "{prefix}_{row}".
ColumnRule record_id_or_generated(std::string field, std::string prefix, int bytes_per_row = 12);
// Text, never null: the seven-digit IBGE code; "0000000" when null, absent or invalid.
ColumnRule municipality_code(std::string field);
// Date, never null: the date reading; 1970-01-01 when it gives no value.
ColumnRule date_or_epoch(std::string field, TextDate text_dates = TextDate::kNone);
// Date, nullable: the date reading; null when it gives no value.
ColumnRule optional_date(std::string field, TextDate text_dates = TextDate::kNone);
// Unsigned 16-bit, never null: the unsigned reading when below 65536, else 0.
ColumnRule u16_or_zero(std::string field);
// Unsigned 16-bit, nullable: the unsigned reading when below 65536, else null.
ColumnRule optional_u16(std::string field);
// Unsigned 8-bit, nullable: the unsigned reading when below 256, else null.
ColumnRule optional_u8(std::string field);
// Unsigned 32-bit, never null: the unsigned reading, else 1.
ColumnRule u32_or_one(std::string field);
// 64-bit float, never null: the float reading, else 0.0.
ColumnRule f64_or_zero(std::string field);
// Text, never null: one trimmed character "1"/"M" gives "M", "2"/"F" gives "F", else "U".
ColumnRule sex_code(std::string field);
// Text, nullable: the race or colour of field "RACACOR" by its one-character code.
ColumnRule race_name();
// Boolean, never null: true exactly when the field holds 1, as text (trimmed) or as an
// integer column (DBF numeric without decimals); false otherwise.
ColumnRule equals_one(std::string field);
// Boolean, never null: true exactly when the field's trimmed text is the single
// character 1; false for other text, null, a missing field or a non-text column.
ColumnRule text_is_one(std::string field);
// Text, nullable: the text that `codes` gives to the field's trimmed one-character value;
// null for any other value, a null or a missing field.
using CharCodes = std::vector<std::pair<char, std::string>>;
ColumnRule coded_text(std::string field, CharCodes codes, int bytes_per_row = 8);
// Unsigned 16-bit, nullable: an age in years from the DATASUS three-character age code,
// a unit digit then a two-digit amount (4: years; 5: a hundred years plus the amount;
// other units, minutes to months, count as 0 years). Null unless the trimmed text is
// exactly three bytes; an amount that is not a number counts as 0.
ColumnRule age_code_years(std::string field);
// First-of variants: the first of several raw fields that holds a value in the row, for
// sources whose publishers name a field in more than one way.
using FieldList = std::vector<std::string>;
// Text, never null: the first field whose text is not null (trimmed), else `fallback`.
ColumnRule first_text_or(FieldList fields, std::string fallback, int bytes_per_row = 8);
// Text, never null: the first non-empty trimmed text, else "{prefix}_{row}".
ColumnRule first_id_or_generated(FieldList fields, std::string prefix, int bytes_per_row = 12);
// Text, never null: the first field holding text, harmonised; "0000000" when none does
// or harmonisation fails.
ColumnRule first_municipality_code(FieldList fields);
// Date, never null: the first field with a date in the row; 1970-01-01 when none has.
ColumnRule first_date_or_epoch(FieldList fields, TextDate text_dates = TextDate::kNone);

// Unsigned 8-bit, never null: the unsigned reading when below 256, else `fallback`.
ColumnRule u8_or(std::string field, std::uint8_t fallback);
// 32-bit float, never null: the float reading narrowed to 32 bits; 0.0 when absent.
ColumnRule f32_or_zero(std::string field);
// 32-bit float, nullable: the body-mass index as recorded in `index_field`, narrowed to
// 32 bits; when that gives no value, weight (kg) / (height (cm) / 100)^2 computed in 32-bit
// floats from the float readings of the other two fields; null when either is missing or
// the narrowed height is not above zero.
ColumnRule body_mass_index(std::string index_field, std::string weight_field, std::string height_field);
// Text, never null: `match` when the field's trimmed text contains one of `needles`
// (bytewise, so case-sensitive); `otherwise` for any other text, a null or a missing field.
ColumnRule text_containing_or(std::string field, std::vector<std::string> needles, std::string match,
                              std::string otherwise, int bytes_per_row = 8);

// The same text, or the same boolean, in every row.
ColumnRule constant_text(std::string text);
ColumnRule constant_bool(bool value);
// Null in every row, of the given type.
ColumnRule all_null(std::shared_ptr<arrow::DataType> type);

// First-of numbers, flags and texts, for tables whose publishers name a field in several
// ways: each row takes the first field whose reading gives a value the rule accepts, then
// the fallback (or a null).
//
// Unsigned, never null: the first unsigned reading below 256, 65536 or 2^32.
ColumnRule first_u8_or(FieldList fields, std::uint8_t fallback);
ColumnRule first_u16_or(FieldList fields, std::uint16_t fallback);
ColumnRule first_u32_or(FieldList fields, std::uint32_t fallback);
// Unsigned 8-bit, nullable: the first unsigned reading below 256, else null.
ColumnRule first_optional_u8(FieldList fields);
// 64-bit float, never null: the first float reading, else `fallback`.
ColumnRule first_f64_or(FieldList fields, double fallback);
// 64-bit float, nullable: the first float reading, else null.
ColumnRule first_optional_f64(FieldList fields);
// 32-bit float, nullable: the first float reading narrowed to 32 bits, else null.
ColumnRule first_optional_f32(FieldList fields);
// Boolean, never null: the first boolean reading, else `fallback`.
ColumnRule first_bool_or(FieldList fields, bool fallback);
// Text, nullable: the first field whose text is not null (trimmed, possibly empty), else null.
ColumnRule first_optional_text(FieldList fields, int bytes_per_row = 8);
// 32-bit float, nullable: the float reading of `field` narrowed to 32 bits; where it gives
// no value, that of `estimated_from` narrowed to 32 bits times `factor`, in 32-bit
// arithmetic; null when neither gives a value.
ColumnRule f32_or_estimate(std::string field, std::string estimated_from, float factor);
// Unsigned 64-bit, never null: the H3 cell at `resolution` of the point whose latitude and
// longitude in degrees are the float readings of the two fields, each with its default
// when it gives no value; 0 when a coordinate is not finite.
ColumnRule h3_cell_of_point(std::string latitude_field, double latitude_default, std::string longitude_field,
                            double longitude_default, int resolution);
// The same instant, in seconds since the epoch, in every row of a timestamp column of `type`.
ColumnRule constant_timestamp(std::int64_t seconds, std::shared_ptr<arrow::DataType> type);

}  // namespace vantora
