// CSV text -> one Arrow record batch, for web services that answer in CSV (BDQueimadas,
// INMET's station files).
//
// Contract: the first line names the columns; every column is read as UTF-8 text (the
// mapping's readings parse numbers and dates, so a code such as "0001" keeps its zeros);
// an empty cell is a null. Fields may be quoted with '"'. `delimiter` is ',' or ';' as the
// service documents. A byte-order mark before the header is skipped.
//
// Errors (tabular decoding error), with their exact details:
//   "CSV sem linha de cabeçalho"
//   "CSV inválido: {the columnar library's description}"
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
}  // namespace arrow

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> read_csv_table(std::span<const std::uint8_t> text, char delimiter);

}  // namespace vantora
