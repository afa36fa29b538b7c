// Labels of the categorical raw fields of the DATASUS systems: the official Portuguese
// text of each code, from one code dictionary per system and field. The dictionaries
// are data (core/sources/labels/<system>/<FIELD>.csv) embedded at build time.
//
// Some fields mean other things in some groups of a system's files: SINAN's final
// classification and outcome follow each disease's own form (dengue classes 10 to 12,
// chikungunya 13; "Alta" for meningitis). Those groups have their own dictionary of the
// field (core/sources/labels/<system>/<GROUP>/<FIELD>.csv), taken for the files of the
// group; the system's dictionary serves every other file.
//
// Codes are compared after trimming white space, and codes made only of digits by
// their value: the layouts zero-pad some fields ("01" in SIH RACA_COR) and not others,
// and the same field changes width between years ("1" and "01" in SINAN CS_ESCOL_N).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"
#include "core/sources/labels/label_tables_internal.h"

namespace arrow {
class Array;
class Field;
class RecordBatch;
}  // namespace arrow

namespace vantora {

using labels_internal::LabelEntry;

// One code dictionary: the codes of one raw field of one system and their labels.
class LabelDictionary {
 public:
  explicit LabelDictionary(const labels_internal::LabelTable& table) : table_(&table) {}

  std::string_view system() const noexcept { return table_->system; }
  std::string_view field() const noexcept { return table_->field; }
  // The codes and labels in the order of the data file.
  std::span<const LabelEntry> entries() const noexcept { return table_->entries; }
  // The label of `code` (compared as the header says), or none for a code not listed.
  std::optional<std::string_view> label_of(std::string_view code) const noexcept;

 private:
  const labels_internal::LabelTable* table_;
};

// The DATASUS systems with dictionaries: "sih", "sim", "sinasc", "sinan". A source id
// ("datasus.sih") names its system too.
std::vector<std::string_view> labelled_systems();

// The fields of `system` that have a dictionary (of the system or of one of its groups),
// in name order, each once; empty for a system without dictionaries.
std::vector<std::string_view> labelled_fields(std::string_view system);

// The group of `system`'s files with dictionaries of its own that the file named
// `file_stem` belongs to: the longest such group code that begins the stem, compared
// without case (SINAN "DENGBR19" -> "DENG"); empty when the file is of no such group.
std::string_view dictionary_group(std::string_view system, std::string_view file_stem);

// The same for a decoded table whose name may tell nothing (a file saved under another
// name): the group its name tells, else the one its disease field names in its first row
// with a value (SINAN ID_AGRAVO: A90 dengue, A920 chikungunya, A988 hantavirus, G039
// meningitis); empty when neither tells one.
std::string_view dictionary_group(std::string_view system, std::string_view file_stem,
                                  const arrow::RecordBatch& raw);

// The dictionary of `field` (the exact DBF field name) in `system` for the files of
// `group`: the group's own dictionary where it has one, else the system's; or none.
std::optional<LabelDictionary> label_dictionary(std::string_view system, std::string_view field,
                                                std::string_view group = {});

// One label column: placed next to the raw field it labels.
struct LabelColumn {
  std::string raw_field;                 // e.g. "RACA_COR"
  std::shared_ptr<arrow::Field> field;   // "<raw_field>_label", dictionary<int32, utf8>
  std::shared_ptr<arrow::Array> values;  // one label per row of the raw batch
};

// The label columns of a raw batch (fields under their DBF names) of `system`, one per
// field that has a dictionary and holds text or integers, in the batch's field order;
// the dictionaries are those of the files of `group` (dictionary_group).
// Each row holds the label of its code; a code the dictionary lacks keeps its own
// (trimmed) text as label; a null or blank code stays null. A system without
// dictionaries gives no columns. Fails only when Arrow cannot allocate a column.
Result<std::vector<LabelColumn>> label_columns(const arrow::RecordBatch& raw, std::string_view system,
                                               std::string_view group = {});

// `raw` with each label column inserted right after the raw field it labels.
Result<std::shared_ptr<arrow::RecordBatch>> with_label_columns(const std::shared_ptr<arrow::RecordBatch>& raw,
                                                               std::string_view system, std::string_view group = {});

}  // namespace vantora
