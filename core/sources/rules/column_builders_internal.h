// How the rules build their columns: builders sized once from the row count, text appended
// without the builder's checks where the reservation covers it, shared loops for the
// column shapes several rules produce. Private to the rules.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <arrow/builder.h>
#include <arrow/util/bitmap_generate.h>

#include "core/domain/transforms/ibge.h"
#include "core/domain/unicode.h"
#include "core/sources/rules/column_rule.h"
#include "core/sources/short_text_memo.h"

namespace vantora::rule_building {

// Builders sized from the row count before filling, so each column allocates once.
inline arrow::Status reserve_text(arrow::StringBuilder& builder, std::int64_t rows, int bytes_per_row) {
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
// record's number in its file (`first_row` + row).
template <typename TextAt>
arrow::Result<ArrayPtr> ids_or_generated(std::int64_t rows, std::int64_t first_row, const std::string& prefix,
                                         int bytes_per_row, TextAt text_at) {
  arrow::StringBuilder builder;
  ARROW_RETURN_NOT_OK(reserve_text(builder, rows, bytes_per_row));
  std::string generated = prefix;
  for (std::int64_t row = 0; row < rows; ++row) {
    if (auto text = text_at(row)) {
      ARROW_RETURN_NOT_OK(append_text(builder, *text));
      continue;
    }
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, first_row + row);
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
// The first of several fields that holds text is read (layouts named the field in turn).
template <typename Lookup>
ColumnRule one_char_rule(FieldList fields, Lookup lookup, std::string_view fallback, int bytes_per_row) {
  return [fields = std::move(fields), lookup, fallback, bytes_per_row](const RawTable& table)
             -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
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
inline ArrayPtr shared_when_unchanged(const RawTable& table, std::string_view field, KeptValues kept) {
  const auto* text = column_of<arrow::StringArray>(table, field, arrow::Type::STRING);
  if (text == nullptr || (!kept.nulls && text->null_count() > 0)) return nullptr;
  for (std::int64_t row = 0; row < text->length(); ++row) {
    if (text->IsNull(row)) continue;
    const std::string_view value = text->GetView(row);
    if (value.empty() ? !kept.empty : trim_unicode(value).size() != value.size()) return nullptr;
  }
  return arrow::MakeArray(text->data());
}

// A double narrowed to float; magnitudes beyond the float range become infinities
// (a plain conversion of such a value is undefined).
inline float narrow(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace vantora::rule_building
