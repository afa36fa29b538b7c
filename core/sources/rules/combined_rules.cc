/*
 * Derives single columns from two or three raw fields, preferring a recorded value and otherwise
 * computing or choosing a substitute. Each rule opens its readings once per table, reserves the
 * builder for every row and appends unchecked. Where a rule picks which field to read, as
 * u16_or_count_of_kinds and flag_or_codes_present do, it picks once per table, by whether a column
 * exists, not per row.
 */
#include "core/sources/rules/combined_rules.h"

#include "core/domain/transforms/geo/h3_index.h"
#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

ColumnRule body_mass_index(std::string index_field, std::string weight_field, std::string height_field) {
  return [index_field = std::move(index_field), weight_field = std::move(weight_field),
          height_field = std::move(height_field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FloatReading recorded(table, index_field);
    FloatReading weight(table, weight_field);
    FloatReading height(table, height_field);
    arrow::FloatBuilder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      // A recorded index wins even when weight and height are also present.
      if (auto index = recorded.at(row)) {
        builder.UnsafeAppend(narrow(*index));
        continue;
      }
      auto kg = weight.at(row);
      auto cm = height.at(row);
      // A missing height becomes 0, which the test below sends to null.
      const float height_cm = cm ? narrow(*cm) : 0.0f;
      // Written as !(h > 0) so a NaN height is rejected too, which h <= 0 would let through.
      if (!kg || !(height_cm > 0.0f)) {
        builder.UnsafeAppendNull();
        continue;
      }
      const float metres = height_cm / 100.0f;
      // Example: 70 kg and 175 cm give 70 / (1.75 * 1.75), about 22.9.
      builder.UnsafeAppend(narrow(*kg) / (metres * metres));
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
      // A missing coordinate takes its default before the conversion from degrees to radians.
      const double lat = latitude.at(row).value_or(latitude_default) * geo::kDegreesToRadians;
      const double lng = longitude.at(row).value_or(longitude_default) * geo::kDegreesToRadians;
      // When no cell comes back, 0 is stored, so the column has no nulls.
      builder.UnsafeAppend(geo::h3_cell_from_radians(lat, lng, resolution).value_or(0));
    }
    return finish(builder);
  };
}

ColumnRule u16_or_count_of_kinds(std::string field, CountOfKinds of_kinds) {
  return [field = std::move(field), of_kinds = std::move(of_kinds)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // An empty `field`, or one the table lacks, switches the whole table to per-kind counting.
    const bool per_row = !field.empty() && table.column(field) != nullptr;
    UnsignedReading total(table, per_row ? field : of_kinds.count);
    TextReading kind(table, of_kinds.kind);
    arrow::UInt16Builder builder;
    ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto value = total.at(row);
      if (!per_row) {
        auto code = kind.at(row);
        // The kind must equal one of the listed codes exactly; a row of any other kind, or with no
        // kind, counts 0.
        const bool counted = code && std::find(of_kinds.kinds.begin(), of_kinds.kinds.end(), *code) != of_kinds.kinds.end();
        if (!counted) value.reset();
      }
      // A count of 65536 or more becomes 0, not null.
      builder.UnsafeAppend(value && *value < 65536 ? static_cast<std::uint16_t>(*value) : 0);
    }
    return finish(builder);
  };
}

ColumnRule flag_or_codes_present(std::string flag_field, std::string codes_field) {
  return [flag_field = std::move(flag_field),
          codes_field = std::move(codes_field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    // Once flag_field exists, codes_field is never read, even in rows where the flag is null.
    const bool flagged = table.column(flag_field) != nullptr;
    TextReading reading(table, flagged ? flag_field : codes_field);
    return flags(table.num_rows(), [&](std::int64_t row) {
      auto text = reading.at(row);
      // A flag counts only as exactly "1", while any non-empty code counts as present.
      return flagged ? text == "1" : text && !text->empty();
    });
  };
}

}  // namespace vantora
