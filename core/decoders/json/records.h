// JSON documents of records -> one Arrow record batch, for web services that answer in
// JSON (WHO GHO's OData, OpenAQ, INMET).
//
// Contract: the records are the objects of the array found at `records_path` (a JSON
// pointer: "" for a document that is itself the array, "/value" for OData, "/results" for
// OpenAQ). Each record is a row; each key a column, in the order keys first appear. A
// nested object's keys join its parent's with a dot ("coordinates.latitude"); an array
// value is kept as its JSON text. A column whose values are all booleans is boolean; all
// integers within 64 bits, int64; all numbers, float64; anything else text (numbers and
// booleans written as their JSON text). A missing key or a JSON null is a null.
//
// Errors (tabular decoding error), with their exact details:
//   "JSON inválido: {parser's description}"
//   "JSON aninhado além de 64 níveis"
//   "JSON sem lista de registros em '{records_path}'"
//   "Registro JSON {i} não é um objeto"
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
}  // namespace arrow

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> read_json_records(std::span<const std::uint8_t> document,
                                                              const std::string& records_path);

}  // namespace vantora
