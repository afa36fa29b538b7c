// DBF table -> one Arrow record batch.
//
// Contract: reads the header and field descriptors (header.h), gives each field
// one nullable column (N without decimals -> int64; N with decimals and F ->
// float64; D -> date32; L -> boolean; C and every other letter -> utf8), and
// appends one row per live record. Record i starts at H + i * W; a first byte of
// 0x2A marks it deleted. Reading stops quietly at the first incomplete record, so
// a declared record count larger than the data is not an error. Bad values become
// nulls (value_parsing.h); text is decoded as text_decoding.h describes.
//
// Memory: columns are sized from the complete records present, and every field
// takes at least one byte of its record (header.h), so a column costs at most a
// small multiple of the record bytes that back it (8 bytes of value and 1 bit of
// validity per field, text decoded from a code page at most 3 bytes per byte).
//
// Errors (tabular decoding error), with their exact details:
//   "Cabeçalho DBF truncado: tamanho {L} bytes (mínimo exigido: 32)"
//   "Tamanho do cabeçalho DBF inválido: {H} (dados disponíveis: {L})"
//   "Tamanho do registro DBF não pode ser zero"
//   "Campo DBF '{name}' com tamanho zero"
//   "Tamanho do registro DBF ({W} bytes) menor que o marcador de exclusão mais os campos ({1 + sum of lengths} bytes)"
//   "Falha na criação do RecordBatch Apache Arrow a partir do DBF: {detail}"
//     (no field descriptor, or a column the Arrow format cannot hold)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/decoders/dbf/header.h"
#include "core/domain/error.h"

namespace arrow {
class MemoryPool;
class RecordBatch;
}  // namespace arrow

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> read_dbf(std::span<const std::uint8_t> dbf);

// The same, allocating the columns from `pool`.
Result<std::shared_ptr<arrow::RecordBatch>> read_dbf(std::span<const std::uint8_t> dbf, arrow::MemoryPool* pool);

// The same, with only the fields named in `wanted` (exact names) as columns, in file
// order; the other fields are skipped without being decoded, so a caller that reads a
// few fields of a wide table never holds the rest. Every live record is still a row,
// also when no field of the table is wanted.
Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted);
Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted,
                                                            arrow::MemoryPool* pool);

// The same, with the wanted fields named in `as_bytes` read as binary columns: the
// field's bytes exactly as stored (a field of spaces only is null), never decoded
// through a code page. DATASUS scrambles some identifiers into bytes that are text in
// no code page; decoding them would turn distinct values into the same replacement text.
Result<std::shared_ptr<arrow::RecordBatch>> read_dbf_fields(std::span<const std::uint8_t> dbf,
                                                            std::span<const std::string> wanted,
                                                            std::span<const std::string> as_bytes,
                                                            arrow::MemoryPool* pool);

}  // namespace vantora
