/*
 * Builds UTC timestamp columns in seconds from text fields, parsed by `parse_text_timestamp` and
 * `parse_hour_minute`. The columns are never null: the caller's fallback fills any row that yields
 * no time. Both rules hand a per-row function to `timestamps`, which reserves the rows and then
 * appends exactly one value for each.
 */
#include "core/sources/rules/timestamp_rules.h"

#include <utility>

#include <arrow/builder.h>

#include "core/sources/readings/text_timestamps.h"
#include "core/sources/rules/column_builders_internal.h"

namespace vantora {
namespace {

// The timezone "UTC" is attached to the type, so stored values are seconds since the epoch, read
// as UTC.
std::shared_ptr<arrow::DataType> utc_seconds() { return arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"); }

template <typename At>
arrow::Result<ArrayPtr> timestamps(std::int64_t rows, At at) {
  arrow::TimestampBuilder builder(utc_seconds(), arrow::default_memory_pool());
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  // `UnsafeAppend` is valid only because of the `Reserve` call above.
  for (std::int64_t row = 0; row < rows; ++row) builder.UnsafeAppend(at(row));
  return rule_building::finish(builder);
}

}  // namespace

ColumnRule first_timestamp_or(FieldList fields, std::int64_t fallback) {
  return [fields = std::move(fields), fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    std::vector<TextReading> readings;
    readings.reserve(fields.size());
    for (const auto& field : fields) readings.emplace_back(table, field);
    return timestamps(table.num_rows(), [&](std::int64_t row) {
      for (const auto& reading : readings) {
        const auto text = reading.at(row);
        if (!text.has_value()) continue;
        // A text that is present but does not parse moves on to the next field rather than
        // straight to the fallback.
        if (const auto seconds = parse_text_timestamp(*text)) return *seconds;
      }
      return fallback;
    });
  };
}

ColumnRule date_and_hour_or(std::string date_field, std::string hour_field, std::int64_t fallback) {
  return [date_field = std::move(date_field), hour_field = std::move(hour_field),
          fallback](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading date(table, date_field);
    TextReading hour(table, hour_field);
    return timestamps(table.num_rows(), [&](std::int64_t row) {
      const auto day_text = date.at(row);
      const auto day = day_text.has_value() ? parse_text_timestamp(*day_text) : std::nullopt;
      // A row without a parsable date gets the fallback even when its hour is present.
      if (!day.has_value()) return fallback;
      const auto hour_text = hour.at(row);
      const auto into_day = hour_text.has_value() ? parse_hour_minute(*hour_text) : std::nullopt;
      // A missing or unparsable hour adds 0, so the day's own value is kept; a parsed hour is
      // added to it as it is.
      return *day + into_day.value_or(0);
    });
  };
}

}  // namespace vantora
