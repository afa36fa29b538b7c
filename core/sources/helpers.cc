/*
 * Builds Arrow columns from raw record batches. RawTable finds a field by name. The Reading
 * classes turn one field's cells into optional values of one kind: trimmed text, unsigned, float,
 * boolean or date. Each ColumnRule factory returns a lambda that reads a RawTable row by row into
 * a builder reserved for its row count. A missing field, an unexpected column type, a null or
 * unparsable text all read as no value, so a fallback, a generated id or a null fills the cell
 * instead of an error. Only builder or allocation failures return a Status. FirstOf chains several
 * fields' readings so the first accepted value wins.
 */
#include "core/sources/helpers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <type_traits>
#include <utility>

#include <arrow/builder.h>

#include "core/domain/transforms/geo/h3_index.h"
#include "core/domain/transforms/ibge.h"
#include "core/domain/unicode.h"
#include "core/domain/case_mapping.h"

namespace vantora {

// Linear scan of the schema: the first field with exactly this name wins, so later duplicates are
// never read. Returns nullptr when the field is absent. The pointer is borrowed from the batch's
// column and is valid only while the batch is.
const arrow::Array* RawTable::column(std::string_view name) const {
  const auto& fields = batch_.schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->name() == name) return batch_.column(static_cast<int>(i)).get();
  }
  return nullptr;
}

namespace {

// A typed view only when the type id matches exactly. A column of any other type is treated like
// an absent one, so every row reads as no value.
template <typename ArrayT>
const ArrayT* column_of(const RawTable& table, std::string_view field, arrow::Type::type type) {
  const arrow::Array* column = table.column(field);
  if (column == nullptr || column->type_id() != type) return nullptr;
  return static_cast<const ArrayT*>(column);
}

// The column when its type is one of `accepted`, else nullptr.
const arrow::Array* column_among(const RawTable& table, std::string_view field,
                                 std::initializer_list<arrow::Type::type> accepted, arrow::Type::type& type) {
  // `type` is written only on a match, and the readings switch on it. It is meaningful only while
  // the returned pointer is non-null.
  const arrow::Array* column = table.column(field);
  if (column == nullptr) return nullptr;
  for (auto candidate : accepted) {
    if (column->type_id() == candidate) {
      type = candidate;
      return column;
    }
  }
  return nullptr;
}

// A null cell is no value. Otherwise the result is the cell trimmed by trim_unicode, still a view
// into the column's data.
std::optional<std::string_view> trimmed_text(const arrow::StringArray& text, std::int64_t row) {
  if (text.IsNull(row)) return std::nullopt;
  return trim_unicode(text.GetView(row));
}

// An optional "+" then decimal digits only, within 32 bits.
std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
  // from_chars for unsigned takes neither a sign nor spaces, so one leading "+" is dropped here.
  // "+" alone, "-5", "12a" and anything above 4294967295 (result_out_of_range) give nullopt.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// from_chars for double accepts a leading "-" but not "+", so one "+" is stripped. A sign straight
// after it is rejected here, because from_chars would otherwise read "+-1" as -1. The whole text
// must be consumed: "1.5kg" gives nullopt.
std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Unchecked downcast. It is correct only after the type id has been checked, which the readings do
// by switching on the type recorded at construction.
template <typename T>
const T& as(const arrow::Array* column) {
  return *static_cast<const T*>(column);
}

}  // namespace

// Only STRING columns are read; a column of any other type gives no value in every row.
TextReading::TextReading(const RawTable& table, std::string_view field)
    : text_(column_of<arrow::StringArray>(table, field, arrow::Type::STRING)) {}

std::optional<std::string_view> TextReading::at(std::int64_t row) const {
  if (text_ == nullptr) return std::nullopt;
  return trimmed_text(*text_, row);
}

// Accepts UINT32, UINT16, UINT8, INT64, INT32 and text. INT8, INT16, UINT64 and other types read
// as no value.
UnsignedReading::UnsignedReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field,
                           {arrow::Type::UINT32, arrow::Type::UINT16, arrow::Type::UINT8, arrow::Type::INT64,
                            arrow::Type::INT32, arrow::Type::STRING},
                           type_)) {}

std::optional<std::uint32_t> UnsignedReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  switch (type_) {
    case arrow::Type::UINT32:
      return as<arrow::UInt32Array>(column_).Value(row);
    case arrow::Type::UINT16:
      return as<arrow::UInt16Array>(column_).Value(row);
    case arrow::Type::UINT8:
      return as<arrow::UInt8Array>(column_).Value(row);
    // Signed values are range-checked, not wrapped: -1 and 5000000000 both give no value.
    case arrow::Type::INT64: {
      std::int64_t v = as<arrow::Int64Array>(column_).Value(row);
      if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    }
    // An INT32 cannot exceed the unsigned 32-bit range, so only negatives are rejected.
    case arrow::Type::INT32: {
      std::int32_t v = as<arrow::Int32Array>(column_).Value(row);
      if (v < 0) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    }
    // Text is trimmed, then parsed: " 42 " gives 42, while "4.0" and "-3" give no value.
    case arrow::Type::STRING:
      return parse_unsigned(trim_unicode(as<arrow::StringArray>(column_).GetView(row)));
    default:
      return std::nullopt;
  }
}

// Integers are accepted only as INT64; an INT32 column reads as no value.
FloatReading::FloatReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field,
                           {arrow::Type::DOUBLE, arrow::Type::FLOAT, arrow::Type::INT64, arrow::Type::STRING},
                           type_)) {}

std::optional<double> FloatReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  switch (type_) {
    case arrow::Type::DOUBLE:
      return as<arrow::DoubleArray>(column_).Value(row);
    case arrow::Type::FLOAT:
      return static_cast<double>(as<arrow::FloatArray>(column_).Value(row));
    case arrow::Type::INT64:
      return static_cast<double>(as<arrow::Int64Array>(column_).Value(row));
    // Text is trimmed and parsed whole: " +3.25 " gives 3.25 and "3,25" gives no value.
    case arrow::Type::STRING:
      return parse_float(trim_unicode(as<arrow::StringArray>(column_).GetView(row)));
    default:
      return std::nullopt;
  }
}

BooleanReading::BooleanReading(const RawTable& table, std::string_view field)
    : column_(column_among(table, field, {arrow::Type::BOOL, arrow::Type::STRING}, type_)) {}

std::optional<bool> BooleanReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  if (type_ == arrow::Type::BOOL) return as<arrow::BooleanArray>(column_).Value(row);
  // The length check runs before upper-casing. Every word in the lists fits in five bytes, the
  // multi-byte entry included, so longer cells cannot match.
  std::string_view raw = trim_unicode(as<arrow::StringArray>(column_).GetView(row));
  if (raw.size() > 5) return std::nullopt;  // longest word: FALSE
  // Matching is against upper-case lists after to_upper_unicode. Anything else, e.g. "YES" or "2",
  // is no value.
  const std::string word = to_upper_unicode(raw);
  for (std::string_view yes : {"1", "S", "T", "SIM", "TRUE"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "F", "N", "NAO", "N\xC3\x83O", "FALSE"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

// Both views are looked up. The text view is used only when a mode other than kNone is given, and
// only if the column is not DATE32.
DateReading::DateReading(const RawTable& table, std::string_view field, TextDate text_dates)
    : dates_(column_of<arrow::Date32Array>(table, field, arrow::Type::DATE32)),
      text_(text_dates != TextDate::kNone ? column_of<arrow::StringArray>(table, field, arrow::Type::STRING)
                                          : nullptr),
      text_dates_(text_dates) {}

// A DATE32 column wins outright. A null there is no value, with no fallback to text.
std::optional<std::int32_t> DateReading::at(std::int64_t row) const {
  if (dates_ != nullptr) {
    if (dates_->IsNull(row)) return std::nullopt;
    return dates_->Value(row);
  }
  if (text_ != nullptr) {
    auto text = trimmed_text(*text_, row);
    if (!text) return std::nullopt;
    // kYearMonth reads "YYYYMM" as the first of the month and kDayMonthYear reads "DDMMYYYY". Any
    // other mode reads "YYYYMMDD".
    if (text_dates_ == TextDate::kYearMonth) return parse_year_month(*text);
    return text_dates_ == TextDate::kDayMonthYear ? parse_day_month_year(*text) : parse_year_month_day(*text);
  }
  return std::nullopt;
}

namespace {

// Days since 1970-01-01 of eight ASCII digits, the year, month and day starting at the
// given offsets.
std::optional<std::int32_t> parse_eight_digits(std::string_view text, int year_at, int month_at,
                                               int day_at) noexcept {
  // Exactly eight ASCII digits are required. The calendar check then rejects impossible dates,
  // such as "20220230". Example: "20220315" with offsets 0, 4 and 6 is 2022-03-15, day 19066 after
  // 1970-01-01.
  if (text.size() != 8) return std::nullopt;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[i] = text[i] - '0';
  }
  const int year = digits[year_at] * 1000 + digits[year_at + 1] * 100 + digits[year_at + 2] * 10 +
                   digits[year_at + 3];
  const unsigned month = static_cast<unsigned>(digits[month_at] * 10 + digits[month_at + 1]);
  const unsigned day = static_cast<unsigned>(digits[day_at] * 10 + digits[day_at + 1]);
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                         std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return static_cast<std::int32_t>(std::chrono::sys_days{date}.time_since_epoch().count());
}

}  // namespace

std::optional<std::int32_t> parse_year_month_day(std::string_view text) noexcept {
  return parse_eight_digits(text, 0, 4, 6);
}

// The year sits at 4, the month at 2 and the day at 0, so "15032022" gives the same 19066.
std::optional<std::int32_t> parse_day_month_year(std::string_view text) noexcept {
  return parse_eight_digits(text, 4, 2, 0);
}

// Six characters "YYYYMM" become "YYYYMM01": "202203" gives 2022-03-01, day 19052. A non-digit or
// a month of 13 then fails in parse_eight_digits.
std::optional<std::int32_t> parse_year_month(std::string_view text) noexcept {
  if (text.size() != 6) return std::nullopt;
  char first_day[8];
  std::copy(text.begin(), text.end(), first_day);
  first_day[6] = '0';
  first_day[7] = '1';
  return parse_year_month_day(std::string_view(first_day, 8));
}

namespace {

// Builders sized from the row count before filling, so each column allocates once.
arrow::Status reserve_text(arrow::StringBuilder& builder, std::int64_t rows, int bytes_per_row) {
  // Reserve covers one offset per row, null or not. ReserveData is rows × bytes_per_row, an
  // estimate and not a limit, so longer texts still fit through append_text's checked path.
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  return builder.ReserveData(rows * bytes_per_row);
}

// Appends one text value. Offsets are reserved for every row up front, so only the
// data buffer can run short: the common case skips the builder's checks.
inline arrow::Status append_text(arrow::StringBuilder& builder, std::string_view text) {
  // The comparison is in int64, so any text larger than the space left takes Append, which grows
  // the data buffer.
  if (static_cast<std::int64_t>(text.size()) <= builder.value_data_capacity() - builder.value_data_length()) {
    builder.UnsafeAppend(text);
    return arrow::Status::OK();
  }
  return builder.Append(text);
}

template <typename Builder>
arrow::Result<ArrayPtr> finish(Builder& builder) {
  ArrayPtr out;
  ARROW_RETURN_NOT_OK(builder.Finish(&out));
  return out;
}

// Text column of `rows` values: what `text_at(row)` gives, else `fallback`.
template <typename TextAt>
arrow::Result<ArrayPtr> texts_or(std::int64_t rows, std::string_view fallback, int bytes_per_row, TextAt text_at) {
  // Only nullopt takes the fallback. An empty text is a value and is stored as empty.
  arrow::StringBuilder builder;
  ARROW_RETURN_NOT_OK(reserve_text(builder, rows, bytes_per_row));
  for (std::int64_t row = 0; row < rows; ++row) {
    auto text = text_at(row);
    ARROW_RETURN_NOT_OK(append_text(builder, text ? *text : fallback));
  }
  return finish(builder);
}

// Text column of `rows` values: what `text_at(row)` gives, else `prefix` followed by the
// row number.
template <typename TextAt>
arrow::Result<ArrayPtr> ids_or_generated(std::int64_t rows, const std::string& prefix, int bytes_per_row,
                                         TextAt text_at) {
  arrow::StringBuilder builder;
  ARROW_RETURN_NOT_OK(reserve_text(builder, rows, bytes_per_row));
  // One string is reused for every generated id: it is cut back to the prefix, then the row number
  // is appended. Prefix "PLISA_" at row 3 gives "PLISA_3". Numbering restarts at 0 for each table
  // the rule is given.
  std::string generated = prefix;
  for (std::int64_t row = 0; row < rows; ++row) {
    if (auto text = text_at(row)) {
      ARROW_RETURN_NOT_OK(append_text(builder, *text));
      continue;
    }
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, row);
    generated.resize(prefix.size());
    generated.append(digits, end);
    ARROW_RETURN_NOT_OK(append_text(builder, generated));
  }
  return finish(builder);
}

// Unsigned column of type T from the unsigned reading: the value when below `limit`,
// else `fallback` (nullopt meaning null).
template <typename Builder>
ColumnRule unsigned_rule(std::string field, std::uint64_t limit, std::optional<std::uint32_t> fallback) {
  // A value at or above `limit` counts as missing. With limit 256, a stored 300 becomes the
  // fallback, or null, never a wrapped 44.
  return [field = std::move(field), limit, fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    UnsignedReading reading(table, field);
    Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    using Value = typename Builder::value_type;
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto value = reading.at(row);
      if (value && *value < limit) {
        // The value is below limit, so the cast to the builder's type cannot truncate.
        builder.UnsafeAppend(static_cast<Value>(*value));
      } else if (fallback) {
        builder.UnsafeAppend(static_cast<Value>(*fallback));
      } else {
        builder.UnsafeAppendNull();
      }
    }
    return finish(builder);
  };
}

// Text column from a one-character code: `lookup` maps the character to its text, or
// returns an empty view for "no value", in which case `fallback` applies (null if empty).
template <typename Lookup>
ColumnRule one_char_rule(std::string field, Lookup lookup, std::string_view fallback, int bytes_per_row) {
  // Only a trimmed text of exactly one byte is looked up. "", "12" or a missing field go straight
  // to the fallback, and an empty fallback gives null.
  return [field = std::move(field), lookup, fallback, bytes_per_row](const RawTable& table)
             -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto text = reading.at(row);
      std::string_view mapped = (text && text->size() == 1) ? lookup((*text)[0]) : std::string_view{};
      if (mapped.empty()) mapped = fallback;
      if (mapped.empty()) {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      } else {
        ARROW_RETURN_NOT_OK(append_text(builder, mapped));
      }
    }
    return finish(builder);
  };
}

}  // namespace

// Single-field form of first_text_or. A missing or null cell gives `fallback`, but an empty cell
// stays empty text.
ColumnRule text_or_default(std::string field, std::string fallback, int bytes_per_row) {
  return [field = std::move(field), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    return texts_or(table.num_rows(), fallback, bytes_per_row, [&](std::int64_t row) { return reading.at(row); });
  };
}

// Unlike first_optional_text, an empty trimmed text is stored as null here.
ColumnRule optional_text(std::string field, int bytes_per_row) {
  return [field = std::move(field), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto text = reading.at(row);
      if (text && !text->empty()) {
        ARROW_RETURN_NOT_OK(append_text(builder, *text));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
  };
}

// "_" is added to the prefix once, when the rule is built. An empty or missing id becomes
// "{prefix}_{row}".
ColumnRule record_id_or_generated(std::string field, std::string prefix, int bytes_per_row) {
  return [field = std::move(field), prefix = prefix + "_",
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    return ids_or_generated(table.num_rows(), prefix, bytes_per_row, [&](std::int64_t row) {
      auto text = reading.at(row);
      return text && !text->empty() ? text : std::nullopt;
    });
  };
}

ColumnRule municipality_code(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::StringBuilder builder;
    // Every value is exactly seven bytes, so the reservation is exact.
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), 7));
    // Files are grouped by municipality: a value equal to the previous row's reuses its code.
    std::optional<std::string_view> previous;
    // Seven zeros, the value written for a missing code or one that cannot be harmonised.
    char code[7] = {'0', '0', '0', '0', '0', '0', '0'};
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto text = reading.at(row);
      // The optionals are compared, so a null after a null reuses the zeros, while any new text is
      // harmonised again. `previous` views the column's data, which outlives the loop.
      if (!previous || text != previous) {
        // harmonize_ibge_code_into writes into `code`. When it returns false, or the row has no
        // text, seven zeros are written instead.
        if (!text || !harmonize_ibge_code_into(*text, code)) std::fill(code, code + 7, '0');
        previous = text;
      }
      // Exactly seven bytes per row match the reservation, so the unchecked append stays within
      // it.
      builder.UnsafeAppend(code, 7);
    }
    return finish(builder);
  };
}

// A missing date becomes day 0 (1970-01-01), not null.
ColumnRule date_or_epoch(std::string field, TextDate text_dates) {
  return [field = std::move(field), text_dates](const RawTable& table) -> arrow::Result<ArrayPtr> {
    DateReading reading(table, field, text_dates);
    arrow::Date32Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      builder.UnsafeAppend(reading.at(row).value_or(0));
    }
    return finish(builder);
  };
}

// Same reading as date_or_epoch, but a missing date is null.
ColumnRule optional_date(std::string field, TextDate text_dates) {
  return [field = std::move(field), text_dates](const RawTable& table) -> arrow::Result<ArrayPtr> {
    DateReading reading(table, field, text_dates);
    arrow::Date32Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      if (auto date = reading.at(row)) {
        builder.UnsafeAppend(*date);
      } else {
        builder.UnsafeAppendNull();
      }
    }
    return finish(builder);
  };
}

// A 16-bit column: values up to 65535 are kept, and missing or larger ones become 0.
ColumnRule u16_or_zero(std::string field) {
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, 0);
}

ColumnRule optional_u16(std::string field) {
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, std::nullopt);
}

// Keeps values 0 to 255; anything else is null.
ColumnRule optional_u8(std::string field) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, std::nullopt);
}

// The limit 2^32 admits every 32-bit reading, so only a missing or unreadable cell takes the
// fallback 1.
ColumnRule u32_or_one(std::string field) {
  return unsigned_rule<arrow::UInt32Builder>(std::move(field), std::uint64_t{1} << 32, 1);
}

// A missing or unparsable number becomes 0.0, never null.
ColumnRule f64_or_zero(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading reading(table, field);
    arrow::DoubleBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      builder.UnsafeAppend(reading.at(row).value_or(0.0));
    }
    return finish(builder);
  };
}

// '1' or 'M' gives "M", and '2' or 'F' gives "F". Anything else, a missing field included, gives
// "U", so the column has no nulls. The lookup is case-sensitive: "m" gives "U".
ColumnRule sex_code(std::string field) {
  auto lookup = [](char c) -> std::string_view {
    if (c == '1' || c == 'M') return "M";
    if (c == '2' || c == 'F') return "F";
    return {};
  };
  return one_char_rule(std::move(field), lookup, "U", 1);
}

// Always reads RACACOR. Codes 1 to 5 map to names. Any other code, e.g. "9", or a missing field is
// null because the fallback is empty.
ColumnRule race_name() {
  auto lookup = [](char c) -> std::string_view {
    switch (c) {
      case '1': return "Branca";
      case '2': return "Preta";
      case '3': return "Amarela";
      case '4': return "Parda";
      case '5': return "Ind\xC3\xADgena";
      default: return {};
    }
  };
  return one_char_rule("RACACOR", lookup, {}, 6);
}

// Reads text or INT64 columns directly. " 1 " and 1 give true. "01", 2, null and columns of other
// types give false, so the result has no nulls.
ColumnRule equals_one(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    const arrow::Array* column = table.column(field);
    const auto* text = (column && column->type_id() == arrow::Type::STRING)
                           ? static_cast<const arrow::StringArray*>(column) : nullptr;
    const auto* number = (column && column->type_id() == arrow::Type::INT64)
                             ? static_cast<const arrow::Int64Array*>(column) : nullptr;
    arrow::BooleanBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      bool one = false;
      if (text != nullptr && text->IsValid(row)) {
        one = trim_unicode(text->GetView(row)) == "1";
      } else if (number != nullptr && number->IsValid(row)) {
        one = number->Value(row) == 1;
      }
      builder.UnsafeAppend(one);
    }
    return finish(builder);
  };
}

// Text columns only: an INT64 column gives false in every row, unlike equals_one. An absent value
// compares unequal to "1".
ColumnRule text_is_one(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::BooleanBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(reading.at(row) == "1");
    return finish(builder);
  };
}

// Linear search of `codes`: the first pair with the character wins. An unknown or missing code is
// null, since the fallback is empty; a pair whose text is empty also gives null.
ColumnRule coded_text(std::string field, CharCodes codes, int bytes_per_row) {
  auto lookup = [codes = std::move(codes)](char c) -> std::string_view {
    for (const auto& [code, text] : codes) {
      if (code == c) return text;
    }
    return {};
  };
  return one_char_rule(std::move(field), std::move(lookup), {}, bytes_per_row);
}

ColumnRule age_code_years(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::UInt16Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto code = reading.at(row);
      // Any code that is not exactly three characters is null.
      if (!code || code->size() != 3) {
        builder.UnsafeAppendNull();
        continue;
      }
      // The unit digit: 0 minutes, 1 hours, 2 days, 3 months, 4 years, 5 a hundred years
      // and more; ages under one year count as 0 years.
      const std::uint16_t amount = static_cast<std::uint16_t>(parse_unsigned(code->substr(1)).value_or(0));
      std::uint16_t years = 0;
      // "425" gives 25 and "510" gives 110. "312" (twelve months) and any other unit give 0, as
      // does an unparsable amount such as "4AB".
      if ((*code)[0] == '4') years = amount;
      if ((*code)[0] == '5') years = static_cast<std::uint16_t>(100 + amount);
      builder.UnsafeAppend(years);
    }
    return finish(builder);
  };
}

namespace {

// The readings of several fields, consulted in order.
template <typename Reading>
class FirstOf {
 public:
  using Value = decltype(std::declval<const Reading&>().at(std::int64_t{}));

  // `extra` is passed to every reading, e.g. DateReading's text mode. The readings keep the order
  // of `fields`.
  template <typename... Extra>
  FirstOf(const RawTable& table, const FieldList& fields, Extra... extra) {
    readings_.reserve(fields.size());
    for (const auto& field : fields) readings_.emplace_back(table, field, extra...);
  }
  // The first value that `accept` takes.
  template <typename Accept>
  Value at(std::int64_t row, Accept accept) const {
    // A value that `accept` rejects is skipped like a missing one, so the next field is consulted.
    // Null only when no field yields an accepted value.
    for (const auto& reading : readings_) {
      auto value = reading.at(row);
      if (value && accept(*value)) return value;
    }
    return std::nullopt;
  }
  Value at(std::int64_t row) const {
    return at(row, [](const auto&) { return true; });
  }

 private:
  std::vector<Reading> readings_;
};

}  // namespace

// Example with {"disease", "agravo"}: a null disease and "Zika" in agravo give "Zika", and both
// absent give the fallback. An empty disease still wins, since empty text is a value.
ColumnRule first_text_or(FieldList fields, std::string fallback, int bytes_per_row) {
  return [fields = std::move(fields), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return texts_or(table.num_rows(), fallback, bytes_per_row, [&](std::int64_t row) { return reading.at(row); });
  };
}

// Empty texts fail the accept test, so an empty first field passes to the next one. When no field
// has text, the id is "{prefix}_{row}".
ColumnRule first_id_or_generated(FieldList fields, std::string prefix, int bytes_per_row) {
  return [fields = std::move(fields), prefix = prefix + "_",
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return ids_or_generated(table.num_rows(), prefix, bytes_per_row, [&](std::int64_t row) {
      return reading.at(row, [](std::string_view value) { return !value.empty(); });
    });
  };
}

// Unlike municipality_code, nothing is reused from the previous row: each row is harmonised, or
// zeroed, on its own.
ColumnRule first_municipality_code(FieldList fields) {
  return [fields = std::move(fields)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), 7));
    char code[7];
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto text = reading.at(row);
      if (!text || !harmonize_ibge_code_into(*text, code)) std::fill(code, code + 7, '0');
      builder.UnsafeAppend(code, 7);
    }
    return finish(builder);
  };
}

// The fields are consulted in order, each read as DATE32 or as text in the given mode. No date in
// any of them gives day 0.
ColumnRule first_date_or_epoch(FieldList fields, TextDate text_dates) {
  return [fields = std::move(fields), text_dates](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<DateReading> reading(table, fields, text_dates);
    arrow::Date32Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(reading.at(row).value_or(0));
    return finish(builder);
  };
}

// Keeps values below 256; a missing or larger value becomes `fallback`.
ColumnRule u8_or(std::string field, std::uint8_t fallback) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, fallback);
}

namespace {

// A double narrowed to float; magnitudes beyond the float range become infinities
// (a plain conversion of such a value is undefined).
float narrow(double value) {
  // NaN fails both comparisons and is cast as NaN. Finite values within range round to the nearest
  // float.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

// Missing or unparsable values become 0.0f; values out of the float range become infinities
// through narrow.
ColumnRule f32_or_zero(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading reading(table, field);
    arrow::FloatBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto value = reading.at(row);
      builder.UnsafeAppend(value ? narrow(*value) : 0.0f);
    }
    return finish(builder);
  };
}

// A recorded index wins. Otherwise it is weight divided by height in metres squared, computed in
// float: 68 kg and 170 cm give 68 / 2.89 ≈ 23.53. A missing weight, or a height that is missing,
// zero, negative or NaN, gives null.
ColumnRule body_mass_index(std::string index_field, std::string weight_field, std::string height_field) {
  return [index_field = std::move(index_field), weight_field = std::move(weight_field),
          height_field = std::move(height_field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading recorded(table, index_field);
    FloatReading weight(table, weight_field);
    FloatReading height(table, height_field);
    arrow::FloatBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      if (auto index = recorded.at(row)) {
        builder.UnsafeAppend(narrow(*index));
        continue;
      }
      auto kg = weight.at(row);
      auto cm = height.at(row);
      const float height_cm = cm ? narrow(*cm) : 0.0f;
      if (!kg || !(height_cm > 0.0f)) {
        builder.UnsafeAppendNull();
        continue;
      }
      const float metres = height_cm / 100.0f;
      builder.UnsafeAppend(narrow(*kg) / (metres * metres));
    }
    return finish(builder);
  };
}

// Case-sensitive substring search of the trimmed text: any one needle suffices, and an empty
// needle matches every present text. A missing field gives `otherwise`.
ColumnRule text_containing_or(std::string field, std::vector<std::string> needles, std::string match,
                              std::string otherwise, int bytes_per_row) {
  return [field = std::move(field), needles = std::move(needles), match = std::move(match),
          otherwise = std::move(otherwise), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto text = reading.at(row);
      const bool found = text && std::any_of(needles.begin(), needles.end(), [&](const std::string& needle) {
                           return text->find(needle) != std::string_view::npos;
                         });
      ARROW_RETURN_NOT_OK(append_text(builder, found ? match : otherwise));
    }
    return finish(builder);
  };
}

ColumnRule constant_text(std::string text) {
  return [text = std::move(text)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    arrow::StringBuilder builder;
    // The data reservation is the exact size: the text's length for every row.
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), static_cast<int>(text.size())));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      ARROW_RETURN_NOT_OK(append_text(builder, text));
    }
    return finish(builder);
  };
}

ColumnRule constant_bool(bool value) {
  return [value](const RawTable& table) -> arrow::Result<ArrayPtr> {
    arrow::BooleanBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(value);
    return finish(builder);
  };
}

ColumnRule all_null(std::shared_ptr<arrow::DataType> type) {
  return [type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // Builds the whole column at once, for any type, with no cell read.
    return arrow::MakeArrayOfNull(type, table.num_rows());
  };
}

namespace {

// Numbers from several fields: the first reading `accept` takes, else `fallback` (nullopt
// meaning null), stored as the builder's value type.
template <typename Builder, typename Reading, typename Accept>
ColumnRule first_number_rule(FieldList fields, Accept accept, std::optional<typename Builder::value_type> fallback) {
  // Float columns go through narrow, so out-of-range doubles become infinities. Other types are
  // cast directly, unsigned values having already been bounded by the accept test. The fallback is
  // stored as given.
  return [fields = std::move(fields), accept, fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<Reading> reading(table, fields);
    Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    using Value = typename Builder::value_type;
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      if (auto value = reading.at(row, accept)) {
        if constexpr (std::is_same_v<Value, float>) {
          builder.UnsafeAppend(narrow(*value));
        } else {
          builder.UnsafeAppend(static_cast<Value>(*value));
        }
      } else if (fallback) {
        builder.UnsafeAppend(*fallback);
      } else {
        builder.UnsafeAppendNull();
      }
    }
    return finish(builder);
  };
}

template <typename Builder>
ColumnRule first_unsigned_below(FieldList fields, std::uint64_t limit,
                                std::optional<typename Builder::value_type> fallback) {
  // Here the limit acts as the accept test, so an oversized value moves the search on. With
  // {"year", "ano"}, a year of 70000 and an ano of 2021 give 2021 in a 16-bit column, whereas
  // unsigned_rule would store its fallback.
  auto below = [limit](std::uint32_t value) { return value < limit; };
  return first_number_rule<Builder, UnsignedReading>(std::move(fields), below, fallback);
}

template <typename Builder>
ColumnRule first_float(FieldList fields, std::optional<typename Builder::value_type> fallback) {
  // Every reading is accepted, so the first field with a readable number wins.
  auto any = [](double) { return true; };
  return first_number_rule<Builder, FloatReading>(std::move(fields), any, fallback);
}

}  // namespace

ColumnRule first_u8_or(FieldList fields, std::uint8_t fallback) {
  return first_unsigned_below<arrow::UInt8Builder>(std::move(fields), 256, fallback);
}

ColumnRule first_u16_or(FieldList fields, std::uint16_t fallback) {
  return first_unsigned_below<arrow::UInt16Builder>(std::move(fields), 65536, fallback);
}

// The limit 2^32 admits any 32-bit reading; only fields with no value are passed over.
ColumnRule first_u32_or(FieldList fields, std::uint32_t fallback) {
  return first_unsigned_below<arrow::UInt32Builder>(std::move(fields), std::uint64_t{1} << 32, fallback);
}

// Values below 256 from the first field that has one; otherwise null.
ColumnRule first_optional_u8(FieldList fields) {
  return first_unsigned_below<arrow::UInt8Builder>(std::move(fields), 256, std::nullopt);
}

ColumnRule first_f64_or(FieldList fields, double fallback) {
  return first_float<arrow::DoubleBuilder>(std::move(fields), fallback);
}

ColumnRule first_optional_f64(FieldList fields) {
  return first_float<arrow::DoubleBuilder>(std::move(fields), std::nullopt);
}

ColumnRule first_optional_f32(FieldList fields) {
  return first_float<arrow::FloatBuilder>(std::move(fields), std::nullopt);
}

ColumnRule first_bool_or(FieldList fields, bool fallback) {
  return [fields = std::move(fields), fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<BooleanReading> reading(table, fields);
    arrow::BooleanBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    // The first field giving a recognised word or bool wins; otherwise `fallback`, so there are no
    // nulls.
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(reading.at(row).value_or(fallback));
    return finish(builder);
  };
}

ColumnRule first_optional_text(FieldList fields, int bytes_per_row) {
  return [fields = std::move(fields), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // The first field holding text wins, empty or not, so an empty trimmed text is stored as "".
      // The cell is null only when every field is missing or null.
      if (auto text = reading.at(row)) {
        ARROW_RETURN_NOT_OK(append_text(builder, *text));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
  };
}

ColumnRule f32_or_estimate(std::string field, std::string estimated_from, float factor) {
  return [field = std::move(field), estimated_from = std::move(estimated_from),
          factor](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading measured(table, field);
    FloatReading basis(table, estimated_from);
    arrow::FloatBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // A measured value wins. Otherwise the result is basis × factor, so a basis of 40.0 with
      // factor 0.5 gives 20.0f. With neither, the cell is null.
      if (auto value = measured.at(row)) {
        builder.UnsafeAppend(narrow(*value));
      } else if (auto base = basis.at(row)) {
        // Narrowed before the product, so the estimate is the same float on every platform.
        const float narrowed = narrow(*base);
        builder.UnsafeAppend(narrowed * factor);
      } else {
        builder.UnsafeAppendNull();
      }
    }
    return finish(builder);
  };
}

ColumnRule h3_cell_of_point(std::string latitude_field, double latitude_default, std::string longitude_field,
                            double longitude_default, int resolution) {
  return [latitude_field = std::move(latitude_field), latitude_default,
          longitude_field = std::move(longitude_field), longitude_default,
          resolution](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading latitude(table, latitude_field);
    FloatReading longitude(table, longitude_field);
    arrow::UInt64Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // Degrees are converted to radians. A missing or unreadable coordinate takes its default, so
      // with defaults of 0.0 the row is indexed at (0°, 0°).
      const double lat = latitude.at(row).value_or(latitude_default) * geo::kDegreesToRadians;
      const double lng = longitude.at(row).value_or(longitude_default) * geo::kDegreesToRadians;
      // When h3_cell_from_radians gives no cell, 0 is stored instead of a null.
      builder.UnsafeAppend(geo::h3_cell_from_radians(lat, lng, resolution).value_or(0));
    }
    return finish(builder);
  };
}

ColumnRule constant_timestamp(std::int64_t seconds, std::shared_ptr<arrow::DataType> type) {
  // Every row holds the same raw count in the units of `type`. ERA5 passes seconds with a SECOND
  // timestamp type.
  return [seconds, type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    arrow::TimestampBuilder builder(type, arrow::default_memory_pool());
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(seconds);
    return finish(builder);
  };
}

}  // namespace vantora
