/*
 * Builds text and boolean columns from coded raw fields. The sex, race and code-table rules each
 * hand a character lookup to one_char_rule, which reads the first of the fields holding text and
 * applies a fallback or a null. The flag rules fill bit columns through flags, and
 * text_containing_or writes one of two fixed texts per row.
 */
#include "core/sources/rules/coded_rules.h"

#include "core/sources/rules/column_builders_internal.h"

namespace vantora {

using namespace rule_building;

// 'F' is passed as the extra female code, which the lookup already maps to "F", so it adds
// nothing.
ColumnRule sex_code(std::string field) { return sex_code(std::move(field), 'F'); }

ColumnRule sex_code(std::string field, char other_female_code) {
  auto lookup = [other_female_code](char c) -> std::string_view {
    if (c == '1' || c == 'M') return "M";
    if (c == '2' || c == 'F' || c == other_female_code) return "F";
    return {};
  };
  // The fallback "U" is never empty, so this column never holds a null.
  return one_char_rule({std::move(field)}, lookup, "U", 1);
}

ColumnRule race_name() { return race_name({"RACACOR"}); }

ColumnRule race_name(FieldList fields) {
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
  // An empty fallback makes an unknown code null. Six bytes per row only sizes the reservation; a
  // longer name falls back to the checked append.
  return one_char_rule(std::move(fields), lookup, {}, 6);
}

// The column is inspected directly, not through TextReading, so an integer column is tested as
// well; a column of any other type, or no column, gives false on every row.
ColumnRule equals_one(std::string field) {
  return [field = std::move(field)](const RawTable& table) -> arrow::Result<ArrayPtr> {
    const arrow::Array* column = table.column(field);
    const auto* text = (column && column->type_id() == arrow::Type::STRING)
                           ? static_cast<const arrow::StringArray*>(column) : nullptr;
    const auto* number = (column && column->type_id() == arrow::Type::INT64)
                             ? static_cast<const arrow::Int64Array*>(column) : nullptr;
    return flags(table.num_rows(), [&](std::int64_t row) {
      // Text is trimmed before the comparison, so " 1 " counts, while "01" does not.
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
  return coded_text(FieldList{std::move(field)}, std::move(codes), bytes_per_row);
}

ColumnRule coded_text(FieldList fields, CharCodes codes, int bytes_per_row) {
  // The pairs are searched in order, so when a character appears twice the first pair wins.
  auto lookup = [codes = std::move(codes)](char c) -> std::string_view {
    for (const auto& [code, text] : codes) {
      if (code == c) return text;
    }
    return {};
  };
  return one_char_rule(std::move(fields), std::move(lookup), {}, bytes_per_row);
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
      // Any one needle found anywhere in the text is enough; an empty needle matches every
      // non-null text.
      const bool found = text && std::any_of(needles.begin(), needles.end(), [&](const std::string& needle) {
                           return text->find(needle) != std::string_view::npos;
                         });
      ARROW_RETURN_NOT_OK(append_text(builder, found ? match : otherwise));
    }
    return finish(builder);
  };
}

}  // namespace vantora
