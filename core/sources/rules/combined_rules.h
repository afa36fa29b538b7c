// Canonical values computed from several raw fields at once: the body-mass index from
// weight and height, an estimate from another measure, the H3 cell of a point, a count
// kept per kind in another layout, a flag kept as a list of codes in another layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arrow/type.h>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// 32-bit float, nullable: the body-mass index as recorded in `index_field`, narrowed to
// 32 bits; when that gives no value, weight (kg) / (height (cm) / 100)^2 computed in 32-bit
// floats from the float readings of the other two fields; null when either is missing or
// the narrowed height is not above zero.
ColumnRule body_mass_index(std::string index_field, std::string weight_field, std::string height_field);
// 32-bit float, nullable: the float reading of `field` narrowed to 32 bits; where it gives
// no value, that of `estimated_from` narrowed to 32 bits times `factor`, in 32-bit
// arithmetic; null when neither gives a value.
ColumnRule f32_or_estimate(std::string field, std::string estimated_from, float factor);
// Unsigned 64-bit, never null: the H3 cell at `resolution` of the point whose latitude and
// longitude in degrees are the float readings of the two fields, each with its default
// when it gives no value; 0 when a coordinate is not finite.
ColumnRule h3_cell_of_point(std::string latitude_field, double latitude_default, std::string longitude_field,
                            double longitude_default, int resolution);

// A count that a layout keeps one row per kind: `count` holds the amount of the row's kind,
// `kind` the kind's code.
struct CountOfKinds {
  std::string count;
  std::string kind;
  std::vector<std::string> kinds;
};
// Unsigned 16-bit, never null: the unsigned reading of `field` below 65536; where the
// table lacks `field`, the count of a row whose kind is one of `of_kinds.kinds`, 0 in
// rows of other kinds; 0 where neither gives a value. An empty `field` reads the per-kind
// count alone.
ColumnRule u16_or_count_of_kinds(std::string field, CountOfKinds of_kinds);
// Boolean, never null: true where `flag_field` holds the text 1; where the table lacks
// `flag_field`, true where `codes_field` holds a code (non-empty trimmed text).
ColumnRule flag_or_codes_present(std::string flag_field, std::string codes_field);

}  // namespace vantora
