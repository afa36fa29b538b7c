/*
 * Turns a caller's column request into typed raw DBF columns placed beside or instead of the
 * canonical ones. record_columns checks the request first. raw_fields_asked then takes it, the DBF
 * header and the canonical schema, picks the raw field names to decode and rejects unknown names.
 * read_raw_fields decodes those fields. assemble_record selects them again, adds label columns
 * through labels.h and orders the output by mode. unknown_column_message builds its suggestions
 * from a case-blind edit distance.
 */
#include "core/sources/raw_fields.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <utility>

#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/labels/labels.h"

namespace vantora {

namespace {

// Appended to a field's name to find its label column among those with_label_columns adds, e.g.
// SEXO gives SEXO_label.
constexpr std::string_view kLabelSuffix = "_label";
// Suggestions are sorted by distance before this cap applies, so the closest names are the ones
// kept.
constexpr std::size_t kMaxSuggestions = 5;

// Exact, case-sensitive match, unlike edit_distance.
bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Levenshtein distance, letters compared without case: column names are typed by hand.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // A single row of the distance table is kept: after pass i, row[j] is the distance between the
  // first i letters of a and the first j of b; it starts at j, the cost of inserting j letters.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Saves the previous pass's row[j-1] before it is overwritten, for the substitution step.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Deletion, insertion or substitution, whichever is cheapest; "sexo" against "SEXA" matches
      // three letters without case and substitutes the last, giving 1.
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  // Cell for the full lengths of both strings; an empty a gives b.size().
  return row[b.size()];
}

// Without labels the raw batch passes through unchanged; otherwise label columns are added, using
// the dictionary group picked from the source and the file stem.
Result<std::shared_ptr<arrow::RecordBatch>> labelled(const std::shared_ptr<arrow::RecordBatch>& raw,
                                                     const RecordColumns& columns, std::string_view source_id,
                                                     std::string_view file_stem) {
  if (!columns.labels) return raw;
  return with_label_columns(raw, source_id, dictionary_group(source_id, file_stem));
}

CoreError assembly_failure(const arrow::Status& status) {
  return CoreError::analytical_transform("Falha ao montar as colunas pedidas: " + status.ToString());
}

}  // namespace

// A list of names takes precedence over the word; with neither, the mode keeps RecordColumns'
// default.
Result<RecordColumns> record_columns(const std::optional<std::string>& word,
                                     std::optional<std::vector<std::string>> names, bool labels) {
  RecordColumns columns;
  columns.labels = labels;
  if (names) {
    columns.mode = RecordColumns::Mode::kNamed;
    columns.names = std::move(*names);
  } else if (word) {
    // Exact comparison, so "ALL" or "All" is a validation error.
    if (*word != "all") {
      return CoreError::validation(
          "O argumento columns aceita None, 'all' ou uma lista de nomes de colunas; recebido '" + *word + "'");
    }
    columns.mode = RecordColumns::Mode::kAll;
  }
  return columns;
}

// Function-local static built on first call, so the returned span stays valid for the rest of the
// program.
std::span<const std::string> scrambled_fields() {
  static const std::vector<std::string> kScrambled = {"AP_CNSPCN", "CNS_PAC", "CPF_PROF", "NU_CNS"};
  return kScrambled;
}

Result<std::shared_ptr<arrow::RecordBatch>> read_raw_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted) {
  // Passing the scrambled names makes the reader return those fields as binary, not as text.
  return read_dbf_fields(dbf, wanted, scrambled_fields(), arrow::default_memory_pool());
}

Result<std::shared_ptr<arrow::RecordBatch>> read_all_raw_fields(std::span<const std::uint8_t> dbf) {
  // The header is read first only to list every field in file order, then the whole table goes
  // through the same path as a named read.
  VANTORA_ASSIGN_OR_RETURN(const DbfHeader header, read_dbf_header(dbf));
  std::vector<std::string> names;
  for (const DbfField& field : header.fields) names.push_back(field.name);
  return read_raw_fields(dbf, names);
}

std::string unknown_column_message(std::string_view name, std::string_view source_id,
                                   std::span<const std::string> candidates) {
  std::vector<std::pair<std::size_t, std::string_view>> close;
  // Allowed distance is at least 2, else a third of the name's length: "IDADE" (5) allows 2,
  // "DT_NOTIFICACAO" (14) allows 4.
  const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
  for (const std::string& candidate : candidates) {
    const std::size_t distance = edit_distance(name, candidate);
    if (distance <= limit) close.emplace_back(distance, candidate);
  }
  // Stable, so among equal distances candidates keep their given order; raw_fields_asked lists
  // canonical names before file fields.
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string message = "A coluna '" + std::string(name) + "' não existe na fonte '" + std::string(source_id) +
                        "' nem no arquivo; ";
  // With no close name, the message ends with a general hint instead of an empty list.
  if (close.empty()) return message + "os nomes válidos são as colunas canônicas e os campos do arquivo DBF";
  message += "nomes próximos: ";
  // At most kMaxSuggestions names, comma-separated.
  for (std::size_t i = 0; i < close.size() && i < kMaxSuggestions; ++i) {
    if (i > 0) message += ", ";
    message += close[i].second;
  }
  return message;
}

Result<std::vector<std::string>> raw_fields_asked(const DbfHeader& header, const arrow::Schema& canonical,
                                                  const RecordColumns& columns, std::string_view source_id) {
  // The system's dictionaries are consulted only when labels are asked.
  const std::vector<std::string_view> with_labels =
      columns.labels ? labelled_fields(source_id) : std::vector<std::string_view>{};
  std::vector<std::string> asked;
  for (const DbfField& field : header.fields) {
    // A field named like a canonical column is never asked (the canonical one wins), and a name
    // repeated in the header is asked once.
    if (canonical.GetFieldIndex(field.name) >= 0 || contains(asked, field.name)) continue;
    // kAll lists every field; kNamed only fields in the caller's list, compared exactly.
    const bool listed = columns.mode == RecordColumns::Mode::kAll ||
                        (columns.mode == RecordColumns::Mode::kNamed && contains(columns.names, field.name));
    const bool has_labels = std::find(with_labels.begin(), with_labels.end(), field.name) != with_labels.end();
    // Labels with a list label only the listed fields; otherwise every field with a dictionary.
    if (listed || (has_labels && columns.mode != RecordColumns::Mode::kNamed)) asked.push_back(field.name);
  }
  // Only a list of names can hold an unknown name, so the other modes return without checking.
  if (columns.mode != RecordColumns::Mode::kNamed) return asked;
  // Valid names are canonical columns then file fields; the first listed name outside them stops
  // with an error carrying suggestions.
  std::vector<std::string> candidates = canonical.field_names();
  for (const DbfField& field : header.fields) candidates.push_back(field.name);
  for (const std::string& name : columns.names) {
    if (!contains(candidates, name)) {
      return CoreError::validation(unknown_column_message(name, source_id, candidates));
    }
  }
  return asked;
}

Result<std::shared_ptr<arrow::RecordBatch>> assemble_record(const std::shared_ptr<arrow::RecordBatch>& canonical,
                                                            const std::shared_ptr<arrow::RecordBatch>& raw,
                                                            std::span<const std::string> asked,
                                                            const RecordColumns& columns,
                                                            std::string_view source_id,
                                                            std::string_view file_stem) {
  // Only the asked fields, so labels are added to nothing the caller did not ask for.
  std::vector<int> indices;
  // Asked names missing from the raw batch are skipped without error.
  for (const std::string& name : asked) {
    const int index = raw->schema()->GetFieldIndex(name);
    if (index >= 0) indices.push_back(index);
  }
  // Columns come out in the order of asked, which raw_fields_asked gives in file order.
  auto selected = raw->SelectColumns(indices);
  if (!selected.ok()) return assembly_failure(selected.status());
  // extra holds the selected raw columns plus, with labels, their label columns.
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> extra, labelled(*selected, columns, source_id, file_stem));

  std::vector<std::shared_ptr<arrow::Field>> fields;
  std::vector<std::shared_ptr<arrow::Array>> arrays;
  // Field and array are pushed together so the schema and the columns stay aligned.
  auto take = [&](const arrow::RecordBatch& from, int index) {
    fields.push_back(from.schema()->field(index));
    arrays.push_back(from.column(index));
  };
  // A listed name is looked up among canonical columns first, then among raw ones, and a raw field
  // brings its label right after it; a name listed twice appears twice.
  if (columns.mode == RecordColumns::Mode::kNamed) {
    for (const std::string& name : columns.names) {
      if (const int index = canonical->schema()->GetFieldIndex(name); index >= 0) {
        take(*canonical, index);
        continue;
      }
      if (const int index = extra->schema()->GetFieldIndex(name); index >= 0) take(*extra, index);
      if (const int label = extra->schema()->GetFieldIndex(name + std::string(kLabelSuffix)); label >= 0) {
        take(*extra, label);
      }
    }
  } else {
    // Canonical columns first, then the raw and label columns in extra's order.
    for (int i = 0; i < canonical->num_columns(); ++i) take(*canonical, i);
    for (int i = 0; i < extra->num_columns(); ++i) take(*extra, i);
  }
  // Row count comes from the canonical batch; the raw batch must hold the same rows.
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), canonical->num_rows(), std::move(arrays));
}

}  // namespace vantora
