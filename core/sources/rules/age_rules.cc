/*
 * Turns age codes into unsigned 16-bit columns of whole years, or of days under one year, and
 * turns ages into five-year band labels. Three rules each read a unit character and an amount per
 * row: one from a three-character text code, one from a four-digit number, and one from a unit
 * field beside an amount field. They pass these to decode_age and let age_column write the chosen
 * part. age_code_years parses its code by itself instead. age_band_of runs another rule first and
 * maps its years column to band text, while population_age_band maps population codes straight to
 * bands.
 */
#include "core/sources/rules/age_rules.h"

#include "core/domain/age_bands/age_bands.h"
#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

namespace {

// Years are 0 for any age under one year, and days hold a value only then, so a days column is
// null from one year up.
struct DecodedAge {
  std::uint32_t years = 0;
  std::optional<std::uint32_t> days;  // under one year only
};

constexpr std::uint32_t kDaysInYear = 365;

// The age a unit character and an amount stand for; nothing for an unknown unit.
std::optional<DecodedAge> decode_age(char unit, std::uint32_t amount) {
  // Days become years only from 365 on: 200 days gives {0, 200}, while 800 days gives {2, none}
  // and the leftover 70 days are dropped.
  auto under_a_year = [](std::uint32_t days) -> DecodedAge {
    if (days < kDaysInYear) return {0, days};
    return {days / kDaysInYear, std::nullopt};
  };
  switch (unit) {
    // Minutes never reach a day, so any amount decodes to 0 years and 0 days.
    case '0': return DecodedAge{0, 0};  // minutes
    // Hours become whole days, rounded down: 50 hours gives 2 days.
    case '1': return under_a_year(amount / 24);
    case '2': return under_a_year(amount);
    case '3': {
      // 30.4375 days a month, in whole numbers: 487 / 16.
      const std::uint64_t days = std::uint64_t{amount} * 487 / 16;
      // The 64-bit product cannot overflow before the division. For example, 11 months gives 11 *
      // 487 / 16 = 334 days, under a year, while 12 months gives 365 and so falls through to
      // amount / 12 = 1 year.
      if (days < kDaysInYear) return DecodedAge{0, static_cast<std::uint32_t>(days)};
      return DecodedAge{amount / 12, std::nullopt};
    }
    case '4': return DecodedAge{amount, std::nullopt};
    // Unit 5 counts from a hundred: amount 3 gives 103 years.
    case '5': return DecodedAge{100 + amount, std::nullopt};
    // An unknown unit gives no age, which age_column turns into a null.
    default: return std::nullopt;
  }
}

// Column of the chosen part of the ages `age_at(row)` gives; null where it gives none
// or the value does not fit 16 bits.
template <typename AgeAt>
arrow::Result<ArrayPtr> age_column(std::int64_t rows, AgePart part, AgeAt age_at) {
  // Reserving every row once is what lets the loop below use the unchecked appends.
  arrow::UInt16Builder builder;
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  for (std::int64_t row = 0; row < rows; ++row) {
    std::optional<DecodedAge> age = age_at(row);
    std::optional<std::uint32_t> value;
    // For kDays, an age of one year or more carries no days and so becomes null; for kYears every
    // decoded age has a value.
    if (age) value = part == AgePart::kYears ? std::optional(age->years) : age->days;
    // A value of 65536 or more becomes null rather than wrapping to a small number.
    if (value && *value < 65536) {
      builder.UnsafeAppend(static_cast<std::uint16_t>(*value));
    } else {
      builder.UnsafeAppendNull();
    }
  }
  return finish(builder);
}

}  // namespace

// This rule never calls decode_age: only units 4 and 5 give nonzero years, and any other first
// character, known or not, gives 0. For example, "435" gives 35, "512" gives 112, and "210" gives
// 0.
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
      // Ages under one year count as 0 years, and so does an amount that is no number.
      std::uint32_t amount_read = 0;
      // The amount is whatever follows the unit character; a failed parse counts as 0 rather than
      // nulling the row.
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

// A code of another length, or with an amount that does not parse, gives no age; otherwise
// decode_age supplies the days, which are null for units 4 and 5 and from one year up.
ColumnRule age_code_days(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    return age_column(table.num_rows(), AgePart::kDays, [&](std::int64_t row) -> std::optional<DecodedAge> {
      auto code = reading.at(row);
      std::uint32_t amount = 0;
      if (!code || code->size() != 3 || !reading_detail::parse_unsigned(code->substr(1), &amount)) {
        return std::nullopt;
      }
      return decode_age((*code)[0], amount);
    });
  };
}

// The thousands digit is the unit and the rest is the amount. For example, 3006 is unit '3' with
// amount 6, which gives 6 * 487 / 16 = 182 days. Numbers outside 1000 to 4999 give no age, which
// rules out units 0 and 5.
ColumnRule four_digit_age(std::string field, AgePart part) {
  return [field = std::move(field), part](const RawTable& table) -> arrow::Result<ArrayPtr> {
    UnsignedReading reading(table, field);
    return age_column(table.num_rows(), part, [&](std::int64_t row) -> std::optional<DecodedAge> {
      auto code = reading.at(row);
      if (!code || *code < 1000 || *code > 4999) return std::nullopt;
      return decode_age(static_cast<char>('0' + *code / 1000), *code % 1000);
    });
  };
}

ColumnRule unit_and_amount_age(std::string unit_field, std::string amount_field, AgePart part) {
  return [unit_field = std::move(unit_field), amount_field = std::move(amount_field),
          part](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading unit(table, unit_field);
    UnsignedReading amount(table, amount_field);
    return age_column(table.num_rows(), part, [&](std::int64_t row) -> std::optional<DecodedAge> {
      auto code = unit.at(row);
      auto count = amount.at(row);
      // Minutes and hours are not units of these fields.
      if (!code || code->size() != 1 || !count || (*code)[0] < '2') return std::nullopt;
      return decode_age((*code)[0], *count);
    });
  };
}

// Five bytes cover the longest label ("10-14").
constexpr int kBandBytes = 5;

// The cast takes `years` to build an unsigned 16-bit column, as the kYears rules above do; null
// ages stay null.
ColumnRule age_band_of(ColumnRule years) {
  return [years = std::move(years)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    ARROW_ASSIGN_OR_RAISE(ArrayPtr ages, years(table));
    const auto& values = static_cast<const arrow::UInt16Array&>(*ages);
    arrow::StringBuilder builder;
    // The data buffer is reserved at the longest label per row, so append_text stays on its
    // unchecked path.
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), kBandBytes));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      if (values.IsNull(row)) {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      } else {
        ARROW_RETURN_NOT_OK(append_text(builder, age_band_of_years(values.Value(row))));
      }
    }
    return finish(builder);
  };
}

// The same field is read two ways: as text when it holds text, otherwise as an unsigned number
// turned back into four zero-padded digits, so both layouts look up the same code table.
ColumnRule population_age_band(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading text(table, field);
    UnsignedReading number(table, field);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), kBandBytes));
    // The buffer is reused across rows; all four places are rewritten before each use.
    char digits[5] = {};
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      std::string_view band;
      if (auto code = text.at(row)) {
        band = age_band_of_population_code(*code);
      } else if (auto value = number.at(row); value && *value <= 9999) {
        // Digits are filled from the right, so 42 becomes "0042". A number above 9999 would need
        // more places and is left null.
        for (int i = 3; i >= 0; --i, *value /= 10) digits[i] = static_cast<char>('0' + *value % 10);
        band = age_band_of_population_code(std::string_view(digits, 4));
      }
      // An empty band means the lookup knows no such code, or neither reading gave a value.
      if (band.empty()) {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      } else {
        ARROW_RETURN_NOT_OK(append_text(builder, band));
      }
    }
    return finish(builder);
  };
}

}  // namespace vantora
