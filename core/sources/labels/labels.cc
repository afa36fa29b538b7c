/*
 * Turns coded fields of DATASUS DBF batches into label columns that hold the official text of each
 * code. Every lookup scans the embedded label_tables() in order. dictionary_group picks a group
 * from the file stem or from the first disease code, and label_dictionary prefers that group's
 * table over the system's. label_columns builds one dictionary-encoded column per labelled text or
 * integer field through LabelColumnBuilder, and with_label_columns places each one after its raw
 * field. Codes match through comparable_code, so digit codes match by value.
 */
#include "core/sources/labels/labels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/domain/unicode.h"
#include "core/sources/short_text_memo.h"

namespace vantora {
namespace {

using labels_internal::label_tables;
using labels_internal::LabelTable;

// Stripped by system_name, so the source id datasus.sih and the system name sih select the same
// tables.
constexpr std::string_view kDatasusPrefix = "datasus.";
// Appended to the raw field name: RACA_COR gets the column RACA_COR_label.
constexpr std::string_view kLabelSuffix = "_label";

// The field that names a file's disease, and the disease's code there, of each group of
// files with dictionaries of its own: SINAN's ICD-10 code in ID_AGRAVO, which some files
// extend with a fourth character (A900 for dengue) or write with a dot (A92.0).
struct GroupDisease {
  std::string_view system;
  std::string_view field;
  std::string_view code_prefix;
  std::string_view group;
};

// Checked in this order and the first match wins. first_code drops dots, so A92.0 becomes A920 and
// matches CHIK, while A900 matches DENG through its A90 prefix.
constexpr GroupDisease kGroupDiseases[] = {
    {"sinan", "ID_AGRAVO", "A90", "DENG"},
    {"sinan", "ID_AGRAVO", "A920", "CHIK"},
    {"sinan", "ID_AGRAVO", "A988", "HANT"},
    {"sinan", "ID_AGRAVO", "G039", "MENI"},
};

std::string_view system_name(std::string_view system_or_source_id) {
  if (system_or_source_id.starts_with(kDatasusPrefix)) system_or_source_id.remove_prefix(kDatasusPrefix.size());
  return system_or_source_id;
}

bool all_digits(std::string_view text) {
  // Empty text is not all digits, so comparable_code leaves an empty code empty instead of taking
  // a last character from it.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The form in which codes are compared: trimmed, and without leading zeros when made
// only of digits ("00" and "0" are both "0").
std::string_view comparable_code(std::string_view code) {
  code = trim_unicode(code);
  if (!all_digits(code)) return code;
  const std::size_t first_significant = code.find_first_not_of('0');
  // A code of only zeros keeps its last zero, so 000 becomes 0; otherwise 007 becomes 7. The
  // result is a view into the argument.
  return first_significant == std::string_view::npos ? code.substr(code.size() - 1) : code.substr(first_significant);
}

// The rows of one label column: a dictionary index per row, each distinct label once in
// the dictionary, each distinct raw text worked out once.
class LabelColumnBuilder {
 public:
  // The dictionary is held by reference and must outlive the builder.
  LabelColumnBuilder(const LabelDictionary& dictionary, std::int64_t rows) : dictionary_(dictionary) {
    (void)indices_.Reserve(rows);
  }

  arrow::Status append_code(std::string_view raw) {
    // The memo, keyed by raw text, calls index_of once per distinct text, so repeated codes cost
    // one lookup; an index of -1 becomes a null row.
    const std::int32_t index = memo_.get(raw, [&](std::string_view text) { return index_of(text); });
    return index < 0 ? indices_.AppendNull() : indices_.Append(index);
  }
  arrow::Status append_null() { return indices_.AppendNull(); }
  arrow::Status append_integer(std::int64_t value) {
    // 24 bytes hold any int64 in decimal (at most 20 characters with the sign); an integer 1 then
    // compares equal to the dictionary code 01.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return append_code(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  }

  // Callers check status() first: a failed label append inside index_of is recorded there, not in
  // these builders.
  arrow::Result<std::shared_ptr<arrow::Array>> finish() {
    std::shared_ptr<arrow::Array> indices, labels;
    ARROW_RETURN_NOT_OK(indices_.Finish(&indices));
    ARROW_RETURN_NOT_OK(labels_.Finish(&labels));
    return arrow::DictionaryArray::FromArrays(arrow::dictionary(arrow::int32(), arrow::utf8()), indices, labels);
  }

  arrow::Status status() const { return status_; }

 private:
  // -1 stands for a null label (a blank code).
  std::int32_t index_of(std::string_view raw) {
    const std::string_view code = trim_unicode(raw);
    if (code.empty()) return -1;
    // A code the dictionary lacks becomes its own label, trimmed.
    const std::string_view label = dictionary_.label_of(code).value_or(code);
    // Keyed by label, so codes that share a label (1 and 01) share one dictionary slot. The size
    // is taken before insertion, so the first label gets 0 and the next 1. The key copies the
    // text, which may view the raw column.
    const auto [slot, inserted] = positions_.try_emplace(std::string(label), static_cast<std::int32_t>(positions_.size()));
    if (inserted) {
      const arrow::Status appended = labels_.Append(label.data(), static_cast<std::int32_t>(label.size()));
      // The memo callback can return only an index, so an append failure is kept for status().
      if (!appended.ok()) status_ = appended;
    }
    return slot->second;
  }

  const LabelDictionary& dictionary_;
  arrow::Int32Builder indices_;
  arrow::StringBuilder labels_;
  std::unordered_map<std::string, std::int32_t> positions_;
  ShortTextMemo<std::int32_t> memo_;
  arrow::Status status_;
};

template <typename ArrayType>
arrow::Status append_integers(const ArrayType& column, LabelColumnBuilder& builder) {
  for (std::int64_t row = 0; row < column.length(); ++row) {
    // Null integers stay null; every other value goes through its decimal text, like a string
    // code.
    ARROW_RETURN_NOT_OK(column.IsNull(row) ? builder.append_null() : builder.append_integer(column.Value(row)));
  }
  return arrow::Status::OK();
}

// The labels of one raw column, or null for a column type codes are not kept in.
arrow::Result<std::shared_ptr<arrow::Array>> labels_of(const arrow::Array& column, const LabelDictionary& dictionary) {
  LabelColumnBuilder builder(dictionary, column.length());
  switch (column.type_id()) {
    case arrow::Type::STRING: {
      const auto& text = static_cast<const arrow::StringArray&>(column);
      for (std::int64_t row = 0; row < text.length(); ++row) {
        ARROW_RETURN_NOT_OK(text.IsNull(row) ? builder.append_null() : builder.append_code(text.GetView(row)));
      }
      break;
    }
    case arrow::Type::INT64:
      ARROW_RETURN_NOT_OK(append_integers(static_cast<const arrow::Int64Array&>(column), builder));
      break;
    case arrow::Type::INT32:
      ARROW_RETURN_NOT_OK(append_integers(static_cast<const arrow::Int32Array&>(column), builder));
      break;
    // A field of any other type, such as floating point or binary, gets no label column.
    default:
      return nullptr;
  }
  // Checked before finishing, because after a failed append positions_ would hold an index with no
  // matching entry in the dictionary.
  ARROW_RETURN_NOT_OK(builder.status());
  return builder.finish();
}

// The first non-blank value of a text column, without dots or white space.
std::string first_code(const arrow::Array& column) {
  // A non-text column gives an empty code, which begins with no disease prefix.
  if (column.type_id() != arrow::Type::STRING) return {};
  const auto& text = static_cast<const arrow::StringArray&>(column);
  for (std::int64_t row = 0; row < text.length(); ++row) {
    if (text.IsNull(row)) continue;
    std::string code;
    for (char c : text.GetView(row)) {
      // A92.0 becomes A920; a value of only dots and spaces is skipped in favour of the next row.
      if (c != '.' && !std::isspace(static_cast<unsigned char>(c))) code.push_back(c);
    }
    if (!code.empty()) return code;
  }
  return {};
}

}  // namespace

std::optional<std::string_view> LabelDictionary::label_of(std::string_view code) const noexcept {
  // A linear scan comparing the normalised forms of both sides, so 01 finds an entry written 1;
  // the first matching entry wins.
  const std::string_view wanted = comparable_code(code);
  for (const LabelEntry& entry : table_->entries) {
    if (comparable_code(entry.code) == wanted) return entry.label;
  }
  return std::nullopt;
}

std::vector<std::string_view> labelled_systems() {
  std::vector<std::string_view> systems;
  for (const LabelTable& table : label_tables()) {
    // Kept in order of first appearance, each system once.
    if (std::find(systems.begin(), systems.end(), table.system) == systems.end()) systems.push_back(table.system);
  }
  return systems;
}

std::vector<std::string_view> labelled_fields(std::string_view system) {
  std::vector<std::string_view> fields;
  for (const LabelTable& table : label_tables()) {
    // The tables are ordered by field: a field's group tables follow its system table.
    if (table.system == system_name(system) && (fields.empty() || fields.back() != table.field)) {
      fields.push_back(table.field);
    }
  }
  return fields;
}

std::string_view dictionary_group(std::string_view system, std::string_view file_stem) {
  std::string_view longest;
  for (const LabelTable& table : label_tables()) {
    // Skips other systems, groups no longer than the best so far, and groups longer than the stem.
    // The system's own table, whose group is empty, never counts, and the comparison never reads
    // past the stem.
    if (table.system != system_name(system) || table.group.size() <= longest.size() ||
        table.group.size() > file_stem.size()) {
      continue;
    }
    // A case-insensitive prefix test: the stem dengbr19 begins with the group DENG.
    const bool begins = std::equal(table.group.begin(), table.group.end(), file_stem.begin(), [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    if (begins) longest = table.group;
  }
  return longest;
}

std::string_view dictionary_group(std::string_view system, std::string_view file_stem,
                                  const arrow::RecordBatch& raw) {
  // The file name decides when it names a group; the contents are looked at only otherwise.
  if (const std::string_view named = dictionary_group(system, file_stem); !named.empty()) return named;
  for (const GroupDisease& disease : kGroupDiseases) {
    if (disease.system != system_name(system)) continue;
    const std::shared_ptr<arrow::Array> column = raw.GetColumnByName(std::string(disease.field));
    if (column != nullptr && first_code(*column).starts_with(disease.code_prefix)) return disease.group;
  }
  return {};
}

std::optional<LabelDictionary> label_dictionary(std::string_view system, std::string_view field,
                                                std::string_view group) {
  std::optional<LabelDictionary> found;
  for (const LabelTable& table : label_tables()) {
    if (table.system != system_name(system) || table.field != field) continue;
    // A group's own table ends the search at once.
    if (!group.empty() && table.group == group) return LabelDictionary(table);
    // The system's table is remembered as the fallback, both for an empty group and for a group
    // with no table of this field.
    if (table.group.empty()) found = LabelDictionary(table);
  }
  return found;
}

Result<std::vector<LabelColumn>> label_columns(const arrow::RecordBatch& raw, std::string_view system,
                                               std::string_view group) {
  std::vector<LabelColumn> columns;
  for (int i = 0; i < raw.num_columns(); ++i) {
    const std::string& name = raw.schema()->field(i)->name();
    const std::optional<LabelDictionary> dictionary = label_dictionary(system, name, group);
    if (!dictionary) continue;
    auto labels = labels_of(*raw.column(i), *dictionary);
    if (!labels.ok()) return CoreError::analytical_transform(labels.status().ToString());
    if (*labels == nullptr) continue;
    auto field = arrow::field(name + std::string(kLabelSuffix), (*labels)->type());
    columns.push_back({name, std::move(field), std::move(labels).ValueOrDie()});
  }
  return columns;
}

Result<std::shared_ptr<arrow::RecordBatch>> with_label_columns(const std::shared_ptr<arrow::RecordBatch>& raw,
                                                               std::string_view system, std::string_view group) {
  VANTORA_ASSIGN_OR_RETURN(std::vector<LabelColumn> labels, label_columns(*raw, system, group));
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  auto next_label = labels.begin();
  // label_columns keeps the batch's field order, so one forward cursor is enough: each label
  // column lands right after its raw field.
  for (int i = 0; i < raw->num_columns(); ++i) {
    fields.push_back(raw->schema()->field(i));
    arrays.push_back(raw->column(i));
    if (next_label != labels.end() && next_label->raw_field == raw->schema()->field(i)->name()) {
      fields.push_back(next_label->field);
      arrays.push_back(next_label->values);
      ++next_label;
    }
  }
  return arrow::RecordBatch::Make(arrow::schema(fields, raw->schema()->metadata()), raw->num_rows(), arrays);
}

}  // namespace vantora
