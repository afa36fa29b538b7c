// The raw fields of a DATASUS table as typed columns, beside or instead of the canonical
// ones: what a fetch returns when it asks for columns="all", a list of names, or labels,
// and what reading a local DBF without a source returns.
//
// Typing follows the DBF type of each field (reader.h): C -> text decoded with the
// table's code page, trimmed at the end, blank -> null; N and F with decimals -> float64,
// N without -> int64, blank -> null; D -> date32; L -> boolean. The identifiers DATASUS
// scrambles (scrambled_fields) are binary: their bytes are text in no code page.
//
// Names. Raw fields keep their DBF names (upper case in every DATASUS layout), canonical
// columns are lower-case snake case, so the two never meet in practice; where a table
// does have a field named exactly like a canonical column, the canonical column wins and
// that raw field is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoders/dbf/header.h"
#include "core/domain/error.h"
#include "core/sources/record_columns.h"

namespace arrow {
class RecordBatch;
class Schema;
}  // namespace arrow

namespace vantora {

// The request of a caller's `columns` and `labels`: no columns (canonical), the word
// "all", or a list of names. Any other word: validation error "O argumento columns aceita
// None, 'all' ou uma lista de nomes de colunas; recebido '{word}'".
Result<RecordColumns> record_columns(const std::optional<std::string>& word,
                                     std::optional<std::vector<std::string>> names, bool labels);

// Identifier fields DATASUS publishes scrambled byte by byte (CNS and CPF numbers).
std::span<const std::string> scrambled_fields();

// The `wanted` fields of a DBF table (exact names; file order in the result) as typed
// columns, the scrambled ones binary. Errors: those of the DBF reader.
Result<std::shared_ptr<arrow::RecordBatch>> read_raw_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted);
// Every field of a DBF table, typed the same way.
Result<std::shared_ptr<arrow::RecordBatch>> read_all_raw_fields(std::span<const std::uint8_t> dbf);

// The raw fields of the table that `columns` asks for, in file order: all of them for
// kAll; the listed names that are not canonical columns for kNamed; with labels, the
// fields with a code dictionary in `source_id`'s system as well, in every mode. A listed
// name that is neither canonical nor a field of the table: validation error,
// unknown_column_message.
Result<std::vector<std::string>> raw_fields_asked(const DbfHeader& header, const arrow::Schema& canonical,
                                                  const RecordColumns& columns, std::string_view source_id);

// The batch `columns` asks for: from the canonical batch and a raw batch holding at least
// the fields raw_fields_asked named, with the same rows.
//   kCanonical: the canonical columns; with labels, then each raw field that has a
//               dictionary followed by its "<FIELD>_label" column.
//   kAll:       the canonical columns, then every raw field (labels after their fields).
//   kNamed:     the names in the order given (a label after its field).
// Labels come from the dictionaries of the files named like `file_stem` (a SINAN file's
// disease has dictionaries of its own: dictionary_group in labels.h).
Result<std::shared_ptr<arrow::RecordBatch>> assemble_record(const std::shared_ptr<arrow::RecordBatch>& canonical,
                                                            const std::shared_ptr<arrow::RecordBatch>& raw,
                                                            std::span<const std::string> asked,
                                                            const RecordColumns& columns,
                                                            std::string_view source_id,
                                                            std::string_view file_stem);

// "A coluna 'X' não existe na fonte 'S' nem no arquivo; nomes próximos: A, B" (the
// close matches by edit distance, ignoring case; the second half names the canonical
// columns and the file's fields in general when none is close).
std::string unknown_column_message(std::string_view name, std::string_view source_id,
                                   std::span<const std::string> candidates);

}  // namespace vantora
