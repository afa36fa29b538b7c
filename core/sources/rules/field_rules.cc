/*
 * Builds column rules that each turn one raw field into one typed Arrow column. Every rule is a
 * lambda that owns its field name and options, so it can be called on any number of tables. Each
 * call makes its own reading of the field and its own builder, then fills one value per row,
 * putting the rule's default or a null where the reading gives nothing. The text rules first ask
 * `shared_when_unchanged` whether the raw column can be returned directly. The unsigned rules pass
 * an exclusive limit and a fallback to `unsigned_rule`.
 */
#include "core/sources/rules/field_rules.h"

#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

ColumnRule text_or_default(std::string field, std::string fallback, int bytes_per_row) {
  return [field = std::move(field), fallback = std::move(fallback),
          bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // When the helper returns a column under these options, it is returned as it is and the row
    // loop is skipped. `optional_text` passes the opposite pair of flags.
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
      // An empty text is treated like a missing one, so a raw "" becomes a null here, never an
      // empty string.
      if (text && !text->empty()) {
        ARROW_RETURN_NOT_OK(append_text(builder, *text));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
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
    // Reserving exactly the row count is what lets the loop use `UnsafeAppend`, which does not
    // check capacity; the loop appends exactly one value per row.
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // Date32 counts days since the epoch, so 0 is 1970-01-01.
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
        // Also covered by the reservation above, so no status needs checking.
        builder.UnsafeAppendNull();
      }
    }
    return finish(builder);
  };
}

ColumnRule u16_or_zero(std::string field) {
  // 65536 is the exclusive limit, one past the largest 16-bit value (65535), so a reading of 70000
  // gives 0.
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, 0);
}

ColumnRule optional_u16(std::string field) {
  return unsigned_rule<arrow::UInt16Builder>(std::move(field), 65536, std::nullopt);
}

ColumnRule optional_u8(std::string field) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, std::nullopt);
}

ColumnRule u32_or_one(std::string field) {
  // The shift is done in 64 bits because `1 << 32` overflows a 32-bit int; the limit is
  // 4294967296, one past the largest 32-bit value.
  return unsigned_rule<arrow::UInt32Builder>(std::move(field), std::uint64_t{1} << 32, 1);
}

ColumnRule u8_or(std::string field, std::uint8_t fallback) {
  return unsigned_rule<arrow::UInt8Builder>(std::move(field), 256, fallback);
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

ColumnRule f32_or_zero(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading reading(table, field);
    arrow::FloatBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto value = reading.at(row);
      // The double reading goes through `narrow` to become a float; a missing reading becomes
      // 0.0f.
      builder.UnsafeAppend(value ? narrow(*value) : 0.0f);
    }
    return finish(builder);
  };
}

}  // namespace vantora
