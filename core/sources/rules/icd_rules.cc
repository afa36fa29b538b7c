#include "core/sources/rules/icd_rules.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/domain/transforms/ontology.h"
#include "core/sources/rules/column_builders_internal.h"
#include "core/sources/rules/maternal_causes.h"

namespace vantora {

using namespace rule_building;

namespace {

// The ICD-9 categories that the crosswalk pairs one to one with an ICD-10 category: the
// ICD-9 category leads to the ICD-10 one and back, and neither is reached from another
// category. 250 (diabetes) leads to E14 but E10, E11 and E14 all lead to 250; E810 and
// E819 both lead to V89: neither pair is one to one.
const CodeMap& one_to_one_icd9() {
  static const CodeMap pairs = [] {
    std::unordered_map<std::string, int> icd10_sources, icd9_sources;
    for (const auto& [icd10, icd9] : icd10_to_icd9_map()) ++icd9_sources[icd9];
    for (const auto& [icd9, icd10] : icd9_to_icd10_map()) ++icd10_sources[icd10];
    CodeMap out;
    for (const auto& [icd9, icd10] : icd9_to_icd10_map()) {
      const auto back = icd10_to_icd9_map().find(icd10);
      const bool paired = back != icd10_to_icd9_map().end() && back->second == icd9;
      if (paired && icd9_sources[icd9] == 1 && icd10_sources[icd10] == 1) out.emplace(icd9, icd10);
    }
    return out;
  }();
  return pairs;
}

bool all_digits(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The ICD-9 category of a code as DATASUS writes it. SIM: three digits, or E and three
// digits, then the subcategory ("436X", "4280", "E819"). SIH before 1998: six digits, a
// zero before the four-character code and one more digit after it ("048593" is 485.9,
// bronchopneumonia; "008460" is 084.6, malaria), so the category is the second to fourth.
std::string_view icd9_category(std::string_view code) {
  constexpr std::size_t kSihWidth = 6;
  if (code.size() == kSihWidth && code[0] == '0' && all_digits(code)) return code.substr(1, 3);
  return code.substr(0, !code.empty() && (code[0] == 'E' || code[0] == 'e') ? 4 : 3);
}

// The ICD-10 category the crosswalk pairs one to one with the ICD-9 `code`, or none.
std::optional<std::string_view> one_to_one_icd10(std::string_view code) {
  const auto mapped = one_to_one_icd9().find(std::string(icd9_category(code)));
  if (mapped == one_to_one_icd9().end()) return std::nullopt;
  return mapped->second;
}

bool in_ranges(std::string_view code, std::span<const CategoryRange> ranges) {
  const std::string_view category = code.substr(0, 3);
  if (category.size() < 3) return false;
  return std::any_of(ranges.begin(), ranges.end(), [&](const CategoryRange& range) {
    return category >= range.first && category <= range.last;
  });
}

bool begins_with_digit(std::string_view code) { return !code.empty() && code[0] >= '0' && code[0] <= '9'; }

}  // namespace

ColumnRule icd10_code(std::string field, std::string fallback, std::string icd9_layout_field) {
  return [field = std::move(field), fallback = std::move(fallback),
          icd9_layout_field = std::move(icd9_layout_field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    const bool icd9 = !icd9_layout_field.empty() && table.column(icd9_layout_field) != nullptr;
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), 6));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto code = reading.at(row);
      // Layouts zero-fill a diagnosis field they leave empty.
      const bool blank = !code || code->find_first_not_of('0') == std::string_view::npos;
      if (!icd9 && blank) {
        ARROW_RETURN_NOT_OK(append_text(builder, fallback));
      } else if (!icd9 && !begins_with_digit(*code)) {
        ARROW_RETURN_NOT_OK(append_text(builder, *code));
      } else if (const auto mapped = blank ? std::nullopt : one_to_one_icd10(*code)) {
        ARROW_RETURN_NOT_OK(append_text(builder, *mapped));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
  };
}

ColumnRule maternal_cause(std::string field, std::string icd9_layout_field) {
  return [field = std::move(field),
          icd9_layout_field = std::move(icd9_layout_field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    TextReading reading(table, field);
    const bool icd9 = !icd9_layout_field.empty() && table.column(icd9_layout_field) != nullptr;
    const std::span<const CategoryRange> ranges =
        icd9 ? std::span<const CategoryRange>(kMaternalIcd9) : std::span<const CategoryRange>(kMaternalIcd10);
    return flags(table.num_rows(), [&](std::int64_t row) {
      auto code = reading.at(row);
      return code && in_ranges(*code, ranges);
    });
  };
}

ColumnRule first_icd10_code(FieldList fields, int bytes_per_row) {
  return [fields = std::move(fields), bytes_per_row](const RawTable& table) -> arrow::Result<ArrayPtr> {
    FirstOf<TextReading> reading(table, fields);
    arrow::StringBuilder builder;
    ARROW_RETURN_NOT_OK(reserve_text(builder, table.num_rows(), bytes_per_row));
    for (std::int64_t row = 0; row < table.num_rows(); ++row) {
      auto code = reading.at(row, [](std::string_view text) { return !text.empty() && !begins_with_digit(text); });
      if (code) {
        ARROW_RETURN_NOT_OK(append_text(builder, *code));
      } else {
        ARROW_RETURN_NOT_OK(builder.AppendNull());
      }
    }
    return finish(builder);
  };
}

}  // namespace vantora
