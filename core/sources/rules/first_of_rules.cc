/*
 * Builds rules that read several alternative fields per row through `FirstOf` and take the first
 * reading the rule accepts. The numeric rules share `first_number_rule`, which converts an
 * accepted value to the builder's type or uses the fallback, or null when the fallback is nullopt.
 * `first_accepted_text` does the same for text. `first_valid_of` works on whole columns: it runs
 * other rules and merges their results row by row. Every call builds fresh readings and builders,
 * so nothing is shared between tables.
 */
#include "core/sources/rules/first_of_rules.h"

#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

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
      // `accept` is applied field by field, so a rejected value in an earlier field lets a later
      // field supply the row.
      if (auto value = reading.at(row, accept)) {
        if constexpr (std::is_same_v<Value, float>) {
          builder.UnsafeAppend(narrow(*value));
        } else {
          // The cast cannot wrap, because `accept` already rejected out-of-range values. For 8
          // bits, a reading of 300 fails `300 < 256` and the fallback is used instead.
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
  // The limit is 64-bit, so with 2^32 every 32-bit value passes the test.
  auto below = [limit](std::uint32_t value) { return value < limit; };
  return first_number_rule<Builder, UnsignedReading>(std::move(fields), below, fallback);
}

template <typename Builder>
ColumnRule first_float(FieldList fields, std::optional<typename Builder::value_type> fallback) {
  // Every float is accepted, so only fields whose reading gives no value fall through to the next
  // field.
  auto any = [](double) { return true; };
  return first_number_rule<Builder, FloatReading>(std::move(fields), any, fallback);
}

}  // namespace

ColumnRule first_text_or(FieldList fields, std::string fallback, int bytes_per_row) {
  return [fields = std::move(fields), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    return texts_or(table.num_rows(), fallback, bytes_per_row, [&](std::int64_t row) { return reading.at(row); });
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
    // A row where no field gives a date gets day 0, which is 1970-01-01.
    for (std::int64_t row = 0; row < table.num_rows(); ++row) builder.UnsafeAppend(reading.at(row).value_or(0));
    return finish(builder);
  };
}

ColumnRule first_dated_or_epoch(std::vector<DatedField> fields) {
  return [fields = std::move(fields)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    std::vector<DateReading> readings;
    readings.reserve(fields.size());
    // The readings are built in the order of `fields`, and that order sets which field wins in
    // each row.
    for (const auto& [field, text_dates] : fields) readings.emplace_back(table, field, text_dates);
    arrow::Date32Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // Stays 0 (1970-01-01) when no reading in the row gives a date.
      std::int32_t day = 0;
      for (const auto& reading : readings) {
        if (auto date = reading.at(row)) {
          day = *date;
          break;
        }
      }
      builder.UnsafeAppend(day);
    }
    return finish(builder);
  };
}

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
    // `value_or` applies the fallback only when no field gives a boolean.
    return flags(table.num_rows(), [&](std::int64_t row) { return reading.at(row).value_or(fallback); });
  };
}

namespace {

// Text, nullable: the first text of `fields` that `accept` takes, else null.
template <typename Accept>
ColumnRule first_accepted_text(FieldList fields, int bytes_per_row, Accept accept) {
  return [fields = std::move(fields), bytes_per_row, accept](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      if (auto text = reading.at(row, accept)) {
        ARROW_RETURN_NOT_OK(append_text(builder, *text));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
  };
}

}  // namespace

ColumnRule first_valid_of(std::vector<ColumnRule> rules) {
  return [rules = std::move(rules)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    std::vector<ArrayPtr> columns;
    columns.reserve(rules.size());
    for (const auto& rule : rules) {
      // Every rule is run over the whole table before any merging, so an error from any one of
      // them fails the merged rule.
      ARROW_ASSIGN_OR_RAISE(ArrayPtr column, rule(table));
      columns.push_back(std::move(column));
    }
    // A single rule's column is returned directly, with no rebuild.
    if (columns.size() == 1) return columns.front();
    std::unique_ptr<arrow::ArrayBuilder> builder;
    // The builder takes the first column's type; `AppendArraySlice` copies from the other columns,
    // so they must hold that same type.
    ARROW_RETURN_NOT_OK(arrow::MakeBuilder(arrow::default_memory_pool(), columns.front()->type(), &builder));
    ARROW_RETURN_NOT_OK(builder->Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // Example: rule A gives null at row 3 and rule B gives 42 there, so row 3 takes 42. If both
      // are null, the row is null.
      const auto valid = std::find_if(columns.begin(), columns.end(), [row](const ArrayPtr& c) { return c->IsValid(row); });
      if (valid == columns.end()) {
        ARROW_RETURN_NOT_OK(builder->AppendNull());
      } else {
        ARROW_RETURN_NOT_OK(builder->AppendArraySlice(*(*valid)->data(), row, 1));
      }
    }
    return finish(*builder);
  };
}

ColumnRule first_optional_text(FieldList fields, int bytes_per_row) {
  // Empty text is accepted, so with fields ("A", "B") holding "" and "x", this gives "".
  // `first_nonempty_text` gives "x".
  return first_accepted_text(std::move(fields), bytes_per_row, [](std::string_view) { return true; });
}

ColumnRule first_nonempty_text(FieldList fields, int bytes_per_row) {
  return first_accepted_text(std::move(fields), bytes_per_row, [](std::string_view text) { return !text.empty(); });
}

}  // namespace vantora
