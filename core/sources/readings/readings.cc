#include "core/sources/helpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include <arrow/builder.h>
#include <arrow/util/bitmap_generate.h>

#include "core/domain/transforms/geo/h3_index.h"
#include "core/domain/transforms/ibge.h"
#include "core/domain/unicode.h"
#include "core/domain/case_mapping.h"

namespace vantora {

const arrow::Array* RawTable::column(std::string_view name) const {
  if (looked_up_ != nullptr) looked_up_->emplace_back(name);
  const auto& fields = batch_.schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->name() == name) return batch_.column(static_cast<int>(i)).get();
  }
  return nullptr;
}

namespace {

template <typename ArrayT>
const ArrayT* column_of(const RawTable& table, std::string_view field, arrow::Type::type type) {
  const arrow::Array* column = table.column(field);
  if (column == nullptr || column->type_id() != type) return nullptr;
  return static_cast<const ArrayT*>(column);
}

// The column when its type is one of `accepted`, else nullptr.
const arrow::Array* column_among(const RawTable& table, std::string_view field,
                                 std::initializer_list<arrow::Type::type> accepted, arrow::Type::type& type) {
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

template <typename T>
const T& as(const arrow::Array* column) {
  return *static_cast<const T*>(column);
}

}  // namespace

TextReading::TextReading(const RawTable& table, std::string_view field)
    : text_(column_of<arrow::StringArray>(table, field, arrow::Type::STRING)) {}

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

std::optional<bool> BooleanReading::at(std::int64_t row) const {
  if (column_ == nullptr || column_->IsNull(row)) return std::nullopt;
  if (type_ == arrow::Type::BOOL) return as<arrow::BooleanArray>(column_).Value(row);
  std::string_view raw = trim_unicode(as<arrow::StringArray>(column_).GetView(row));
  if (raw.size() > 5) return std::nullopt;  // longest word: FALSE
  const std::string word = to_upper_unicode(raw);
  for (std::string_view yes : {"1", "S", "T", "SIM", "TRUE"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "F", "N", "NAO", "N\xC3\x83O", "FALSE"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

DateReading::DateReading(const RawTable& table, std::string_view field, TextDate text_dates)
    : dates_(column_of<arrow::Date32Array>(table, field, arrow::Type::DATE32)),
      text_(text_dates != TextDate::kNone ? column_of<arrow::StringArray>(table, field, arrow::Type::STRING)
                                          : nullptr),
      text_dates_(text_dates) {}

namespace {

// Whether the eight bytes of `word` are all ASCII digits.
constexpr bool all_digits(std::uint64_t word) noexcept {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull, kZeros = 0x3030303030303030ull;
  // With every high nibble 3, each byte minus '0' is 0..15; adding 0x76 sets the top bit
  // exactly of those above 9.
  return (word & kHighNibbles) == kZeros && ((word - kZeros + 0x7676767676767676ull) & 0x8080808080808080ull) == 0;
}

// Days since 1970-01-01 of eight ASCII digits, the year, month and day starting at the
// given offsets. Dates are read row by row from large files, so the digits are checked
// eight at a time and the calendar is plain arithmetic.
bool parse_eight_digits(std::string_view text, int year_at, int month_at, int day_at, std::int32_t* days) noexcept {
  if (text.size() != 8) return false;
  std::uint64_t word;
  std::memcpy(&word, text.data(), 8);
  if (!all_digits(word)) return false;
  auto digit = [&text](int i) { return static_cast<unsigned>(text[i] - '0'); };
  const unsigned year = digit(year_at) * 1000 + digit(year_at + 1) * 100 + digit(year_at + 2) * 10 + digit(year_at + 3);
  const unsigned month = digit(month_at) * 10 + digit(month_at + 1);
  const unsigned day = digit(day_at) * 10 + digit(day_at + 1);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kMonthDays[month - 1] + (month == 2 && leap)) return false;
  // Days counted from 1 March of year -400 (years run from March, so the leap day ends a
  // year; starting 400 years early keeps year 0 positive), moved to 1970-01-01.
  constexpr int kDaysFromStartTo1970 = 719468 + 146097;
  const unsigned march_year = year + 400 - (month <= 2);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned count = march_year * 365 + march_year / 4 - march_year / 100 + march_year / 400 + day_of_year;
  *days = static_cast<std::int32_t>(count) - kDaysFromStartTo1970;
  return true;
}

// Six digits YYYYMM, as the first day of that month.
bool parse_six_digits(std::string_view text, std::int32_t* days) noexcept {
  if (text.size() != 6) return false;
  char first_day[8];
  std::copy(text.begin(), text.end(), first_day);
  first_day[6] = '0';
  first_day[7] = '1';
  return parse_eight_digits(std::string_view(first_day, 8), 0, 4, 6, days);
}

}  // namespace

namespace reading_detail {

// An optional "+" then decimal digits only, within 32 bits.
bool parse_unsigned(std::string_view text, std::uint32_t* value) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Decimal floating-point syntax; one leading "+" at most, and no sign after it.
bool parse_float(std::string_view text, double* value) noexcept {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool parse_text_date(std::string_view text, TextDate pattern, std::int32_t* days) noexcept {
  switch (pattern) {
    case TextDate::kYearMonthDay: return parse_eight_digits(text, 0, 4, 6, days);
    case TextDate::kDayMonthYear: return parse_eight_digits(text, 4, 2, 0, days);
    case TextDate::kYearMonth: return parse_six_digits(text, days);
    case TextDate::kNone: break;
  }
  return false;
}

}  // namespace reading_detail

std::optional<std::int32_t> parse_year_month_day(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_eight_digits(text, 0, 4, 6, &days)) return std::nullopt;
  return days;
}

std::optional<std::int32_t> parse_day_month_year(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_eight_digits(text, 4, 2, 0, &days)) return std::nullopt;
  return days;
}

std::optional<std::int32_t> parse_year_month(std::string_view text) noexcept {
  std::int32_t days = 0;
  if (!parse_six_digits(text, &days)) return std::nullopt;
  return days;
}

namespace {

// Builders sized from the row count before filling, so each column allocates once.
arrow::Status reserve_text(arrow::StringBuilder& builder, std::int64_t rows, int bytes_per_row) {
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  return builder.ReserveData(rows * bytes_per_row);
}

// Appends one text value. Offsets are reserved for every row up front, so only the
// data buffer can run short: the common case skips the builder's checks.
inline arrow::Status append_text(arrow::StringBuilder& builder, std::string_view text) {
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
  return [field = std::move(field), limit, fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    UnsignedReading reading(table, field);
    Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    using Value = typename Builder::value_type;
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto value = reading.at(row);
      if (value && *value < limit) {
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

// Column of `rows` seven-digit IBGE codes: text_at(row) harmonised, "0000000" when it
// gives no text or the text is no municipality code.
template <typename TextAt>
arrow::Result<ArrayPtr> municipality_codes(std::int64_t rows, TextAt text_at) {
  // Codes travel as eight-byte words (the seven digits, then a zero byte): whole-word
  // copies, where a seven-byte array would be copied in overlapping pieces.
  static constexpr char kZeroDigits[8] = "0000000";
  auto word_of = [](const char (&digits)[8]) {
    std::uint64_t word;
    std::memcpy(&word, digits, 8);
    return word;
  };
  const std::uint64_t zeros = word_of(kZeroDigits);
  auto harmonise = [&](std::string_view text) {
    char digits[8] = "0000000";
    return harmonize_ibge_code_into(text, digits) ? word_of(digits) : zeros;
  };
  // A file names a few hundred municipalities over its many rows.
  ShortTextMemo<std::uint64_t> harmonised;
  arrow::StringBuilder builder;
  // Every value is exactly seven bytes, so the reservation is exact.
  ARROW_RETURN_NOT_OK(reserve_text(builder, rows, 7));
  for (std::int64_t row = 0; row < rows; ++row) {
    auto text = text_at(row);
    const std::uint64_t code = text ? harmonised.get(*text, harmonise) : zeros;
    char digits[8];
    std::memcpy(digits, &code, 8);
    builder.UnsafeAppend(digits, 7);
  }
  return finish(builder);
}

// Boolean column without nulls of `rows` values value_at(row), written eight bits at a time.
template <typename ValueAt>
arrow::Result<ArrayPtr> flags(std::int64_t rows, ValueAt value_at) {
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Buffer> bits, arrow::AllocateEmptyBitmap(rows));
  std::int64_t row = 0;
  arrow::internal::GenerateBitsUnrolled(bits->mutable_data(), 0, rows, [&] { return value_at(row++); });
  return std::make_shared<arrow::BooleanArray>(rows, std::move(bits));
}

// What a text rule does to a raw value that is already trimmed: keep it, or replace it.
struct KeptValues {
  bool nulls;  // nulls stay null
  bool empty;  // empty values stay empty
};

// The raw text column itself when the rule would rebuild it unchanged: no null or empty
// value the rule replaces, and no value with white space at either end. Decoded tables are
// mostly like this, and sharing the column spares a copy of every value.
ArrayPtr shared_when_unchanged(const RawTable& table, std::string_view field, KeptValues kept) {
  const auto* text = column_of<arrow::StringArray>(table, field, arrow::Type::STRING);
  if (text == nullptr || (!kept.nulls && text->null_count() > 0)) return nullptr;
  for (std::int64_t row = 0; row < text->length(); ++row) {
    if (text->IsNull(row)) continue;
    const std::string_view value = text->GetView(row);
    if (value.empty() ? !kept.empty : trim_unicode(value).size() != value.size()) return nullptr;
  }
  return arrow::MakeArray(text->data());
}

}  // namespace

ColumnRule text_or_default(std::string field, std::string fallback, int bytes_per_row) {
  return [field = std::move(field), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    if (ArrayPtr same = shared_when_unchanged(table, field, {.nulls = false, .empty = true})) return same;
    TextReading reading(table, field);
    return texts_or(table.num_rows(), fallback, bytes_per_row, [&](std::int64_t row) { return reading.at(row); });
  };
}

ColumnRule optional_text(std::string field, int bytes_per_row) {
  return [field = std::move(field), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    if (ArrayPtr same = shared_when_unchanged(table, field, {.nulls = true, .empty = false})) return same;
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

ColumnRule record_id_or_generated(std::string field, std::string prefix, int bytes_per_row) {
  return [field = std::move(field), prefix = prefix + "_",
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    if (ArrayPtr same = shared_when_unchanged(table, field, {.nulls = false, .empty = false})) return same;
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
    return municipality_codes(table.num_rows(), [&](std::int64_t row) { return reading.at(row); });
  };
}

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

ColumnRule u16_or_zero(std::string field) {
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, 0);
}

ColumnRule optional_u16(std::string field) {
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, std::nullopt);
}

ColumnRule optional_u8(std::string field) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, std::nullopt);
}

ColumnRule u32_or_one(std::string field) {
  return unsigned_rule<arrow::UInt32Builder>(std::move(field), std::uint64_t{1} << 32, 1);
}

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

ColumnRule sex_code(std::string field) {
  auto lookup = [](char c) -> std::string_view {
    if (c == '1' || c == 'M') return "M";
    if (c == '2' || c == 'F') return "F";
    return {};
  };
  return one_char_rule(std::move(field), lookup, "U", 1);
}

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

ColumnRule equals_one(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    const arrow::Array* column = table.column(field);
    const auto* text = (column && column->type_id() == arrow::Type::STRING)
                           ? static_cast<const arrow::StringArray*>(column) : nullptr;
    const auto* number = (column && column->type_id() == arrow::Type::INT64)
                             ? static_cast<const arrow::Int64Array*>(column) : nullptr;
    return flags(table.num_rows(), [&](std::int64_t row) {
      if (text != nullptr) return text->IsValid(row) && trim_unicode(text->GetView(row)) == "1";
      return number != nullptr && number->IsValid(row) && number->Value(row) == 1;
    });
  };
}

ColumnRule text_is_one(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    return flags(table.num_rows(), [&](std::int64_t row) { return reading.at(row) == "1"; });
  };
}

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
      if (!code || code->size() != 3) {
        builder.UnsafeAppendNull();
        continue;
      }
      // The unit digit: 0 minutes, 1 hours, 2 days, 3 months, 4 years, 5 a hundred years
      // and more; ages under one year count as 0 years.
      std::uint32_t amount_read = 0;
      if (!reading_detail::parse_unsigned(code->substr(1), &amount_read)) amount_read = 0;
      const auto amount = static_cast<std::uint16_t>(amount_read);
      std::uint16_t years = 0;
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

  template <typename... Extra>
  FirstOf(const RawTable& table, const FieldList& fields, Extra... extra) {
    readings_.reserve(fields.size());
    for (const auto& field : fields) readings_.emplace_back(table, field, extra...);
  }
  // The first value that `accept` takes.
  template <typename Accept>
  Value at(std::int64_t row, Accept accept) const {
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

ColumnRule first_text_or(FieldList fields, std::string fallback, int bytes_per_row) {
  return [fields = std::move(fields), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return texts_or(table.num_rows(), fallback, bytes_per_row, [&](std::int64_t row) { return reading.at(row); });
  };
}

ColumnRule first_id_or_generated(FieldList fields, std::string prefix, int bytes_per_row) {
  return [fields = std::move(fields), prefix = prefix + "_",
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return ids_or_generated(table.num_rows(), prefix, bytes_per_row, [&](std::int64_t row) {
      return reading.at(row, [](std::string_view value) { return !value.empty(); });
    });
  };
}

ColumnRule first_municipality_code(FieldList fields) {
  return [fields = std::move(fields)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return municipality_codes(table.num_rows(), [&](std::int64_t row) { return reading.at(row); });
  };
}

ColumnRule first_date_or_epoch(FieldList fields, TextDate text_dates) {
  return [fields = std::move(fields), text_dates](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<DateReading> reading(table, fields, text_dates);
    arrow::Date32Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(reading.at(row).value_or(0));
    return finish(builder);
  };
}

ColumnRule u8_or(std::string field, std::uint8_t fallback) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, fallback);
}

namespace {

// A double narrowed to float; magnitudes beyond the float range become infinities
// (a plain conversion of such a value is undefined).
float narrow(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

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
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), static_cast<int>(text.size())));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      ARROW_RETURN_NOT_OK(append_text(builder, text));
    }
    return finish(builder);
  };
}

ColumnRule constant_bool(bool value) {
  return [value](const RawTable& table) -> arrow::Result<ArrayPtr> {
    return flags(table.num_rows(), [value](std::int64_t) { return value; });
  };
}

ColumnRule all_null(std::shared_ptr<arrow::DataType> type) {
  return [type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    return arrow::MakeArrayOfNull(type, table.num_rows());
  };
}

namespace {

// Numbers from several fields: the first reading `accept` takes, else `fallback` (nullopt
// meaning null), stored as the builder's value type.
template <typename Builder, typename Reading, typename Accept>
ColumnRule first_number_rule(FieldList fields, Accept accept, std::optional<typename Builder::value_type> fallback) {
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
  auto below = [limit](std::uint32_t value) { return value < limit; };
  return first_number_rule<Builder, UnsignedReading>(std::move(fields), below, fallback);
}

template <typename Builder>
ColumnRule first_float(FieldList fields, std::optional<typename Builder::value_type> fallback) {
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

ColumnRule first_u32_or(FieldList fields, std::uint32_t fallback) {
  return first_unsigned_below<arrow::UInt32Builder>(std::move(fields), std::uint64_t{1} << 32, fallback);
}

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
    return flags(table.num_rows(), [&](std::int64_t row) { return reading.at(row).value_or(fallback); });
  };
}

ColumnRule first_optional_text(FieldList fields, int bytes_per_row) {
  return [fields = std::move(fields), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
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
      const double lat = latitude.at(row).value_or(latitude_default) * geo::kDegreesToRadians;
      const double lng = longitude.at(row).value_or(longitude_default) * geo::kDegreesToRadians;
      builder.UnsafeAppend(geo::h3_cell_from_radians(lat, lng, resolution).value_or(0));
    }
    return finish(builder);
  };
}

ColumnRule constant_timestamp(std::int64_t seconds, std::shared_ptr<arrow::DataType> type) {
  return [seconds, type = std::move(type)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    arrow::TimestampBuilder builder(type, arrow::default_memory_pool());
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(seconds);
    return finish(builder);
  };
}

}  // namespace vantora
