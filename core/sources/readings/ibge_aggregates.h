// IBGE's aggregate-data API (SIDRA tables served as JSON) -> one flat table, one row per
// locality and period, for the mapping tables to read like any decoded table.
//
// Format notes: the answer to /api/v3/agregados/{a}/periodos/{p}/variaveis/{v} is an array
// of variables; each holds "id", "variavel" (its name), "unidade" and "resultados", an
// array of results, one per combination of "classificacoes"; each result holds "series",
// an array of localities, each {"localidade": {"id", "nivel": {"id", "nome"}, "nome"},
// "serie": {period: value}}. Values are texts: a number, or a symbol for a value that is
// missing or withheld ("-", "...", "X"), which the readings then take as no value.
//
// Columns, all text: variavel_id, variavel, unidade, localidade_id, localidade_nome,
// nivel, periodo, valor.
//
// Errors (tabular decoding error), with their exact details: those of parse_json_document,
// and "JSON de agregados do IBGE fora do formato: {what is missing}".
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <arrow/record_batch.h>

#include "core/domain/error.h"

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> read_ibge_aggregates(std::span<const std::uint8_t> document);

}  // namespace vantora
