/*
 * Flattens IBGE aggregate JSON, nested as variables, results, series and periods, into one batch
 * of text columns. read_ibge_aggregates walks the outer levels and fills the cells each variable
 * shares. add_series fills the locality cells and emits one row per period through Builders, which
 * appends to every column builder in step. The batch is built once all builders are finished. A
 * missing structural member stops the whole read with a tabular decoding error.
 */
#include "core/sources/readings/ibge_aggregates.h"

#include <array>
#include <string>
#include <string_view>

#include <arrow/builder.h>

#include "core/decoders/json/document.h"

namespace vantora {
namespace {

// Indexes the cells, the builders and kNames alike; kCount sizes the arrays, so kNames must list
// the columns in this same order.
enum Column : std::size_t { kVariableId, kVariable, kUnit, kLocalityId, kLocalityName, kLevel, kPeriod, kValue, kCount };
constexpr std::array<std::string_view, kCount> kNames = {"variavel_id",     "variavel", "unidade", "localidade_id",
                                                         "localidade_nome", "nivel",    "periodo", "valor"};

// Single prefix shared by every format error.
CoreError off_format(std::string_view what) {
  return CoreError::tabular_decoding("JSON de agregados do IBGE fora do formato: " + std::string(what));
}

// A member of an object, or null when absent or not an object.
const JsonDocument* member(const JsonDocument& object, std::string_view key) {
  // A non-object yields null, so lookups can be chained without checks.
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

// Strings as they are, numbers in their JSON text (IBGE writes ids as either), null for
// anything else.
arrow::Status append_text(arrow::StringBuilder& builder, const JsonDocument* value) {
  // Missing members, nulls, objects and arrays all become null cells, not errors.
  if (value == nullptr || value->is_null() || value->is_object() || value->is_array()) return builder.AppendNull();
  // Numbers are written in their JSON text, so an id 3550308 becomes "3550308".
  return builder.Append(value->is_string() ? value->get<std::string>() : value->dump());
}

struct Builders {
  std::array<arrow::StringBuilder, kCount> columns;

  // Each row appends one value to every builder, keeping all columns the same length.
  arrow::Status row(const std::array<const JsonDocument*, kCount>& cells) {
    for (std::size_t c = 0; c < kCount; ++c) ARROW_RETURN_NOT_OK(append_text(columns[c], cells[c]));
    return arrow::Status::OK();
  }
};

// One row per period of one locality's series.
Status add_series(Builders& out, std::array<const JsonDocument*, kCount> cells, const JsonDocument& series) {
  const JsonDocument* locality = member(series, "localidade");
  const JsonDocument* by_period = member(series, "serie");
  if (locality == nullptr || by_period == nullptr || !by_period->is_object()) {
    return off_format("série sem 'localidade' ou 'serie'");
  }
  cells[kLocalityId] = member(*locality, "id");
  cells[kLocalityName] = member(*locality, "nome");
  const JsonDocument* level = member(*locality, "nivel");
  // A "nivel" that is an object gives its "id"; a scalar is used as it stands.
  cells[kLevel] = level != nullptr && level->is_object() ? member(*level, "id") : level;
  for (const auto& [period, value] : by_period->items()) {
    // The period key is wrapped in a JsonDocument so append_text treats it like any other cell; it
    // is copied into the builder before it goes out of scope.
    const JsonDocument period_text = period;
    cells[kPeriod] = &period_text;
    cells[kValue] = &value;
    // A builder failure becomes a format error carrying the Arrow status text.
    if (arrow::Status added = out.row(cells); !added.ok()) return off_format(added.ToString());
  }
  return ok_status();
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> read_ibge_aggregates(std::span<const std::uint8_t> document) {
  VANTORA_ASSIGN_OR_RETURN(const JsonDocument parsed, parse_json_document(document));
  if (!parsed.is_array()) return off_format("o documento não é uma lista de variáveis");
  Builders out;
  for (const JsonDocument& variable : parsed) {
    const JsonDocument* results = member(variable, "resultados");
    if (results == nullptr || !results->is_array()) return off_format("variável sem 'resultados'");
    // Zero-initialised, so every cell starts null until filled.
    std::array<const JsonDocument*, kCount> cells{};
    cells[kVariableId] = member(variable, "id");
    cells[kVariable] = member(variable, "variavel");
    cells[kUnit] = member(variable, "unidade");
    for (const JsonDocument& result : *results) {
      const JsonDocument* series = member(result, "series");
      if (series == nullptr || !series->is_array()) return off_format("resultado sem 'series'");
      // An error in any series abandons the whole document.
      for (const JsonDocument& one : *series) VANTORA_RETURN_IF_ERROR(add_series(out, cells, one));
    }
  }
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (std::size_t c = 0; c < kCount; ++c) {
    std::shared_ptr<arrow::Array> array;
    // Builders are finished in kNames order, matching the field names pushed next.
    if (arrow::Status finished = out.columns[c].Finish(&array); !finished.ok()) return off_format(finished.ToString());
    fields.push_back(arrow::field(std::string(kNames[c]), arrow::utf8()));
    arrays.push_back(std::move(array));
  }
  // Every builder holds the same number of values, so the first column's length is the row count;
  // an empty variable list gives zero rows.
  const std::int64_t rows = arrays.front()->length();
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), rows, std::move(arrays));
}

}  // namespace vantora
