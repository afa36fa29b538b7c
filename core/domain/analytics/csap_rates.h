// CSAP figures by group of admissions (municipality, sex, age band, month, … : any columns
// of the batch), with rates against a population table of the same keys.
//
// Units, the same in every row of the result:
//   total_admissions, csap_admissions   counts of admissions (rows of the batch);
//   csap_proportion                     csap_admissions / total_admissions, a fraction in [0, 1];
//   total_cost, avoidable_cost          sums of the cost column (reais, for SIH), of all and of
//                                       the CSAP admissions;
//   avoidable_cost_proportion           avoidable_cost / total_cost, a fraction in [0, 1]
//                                       (0 when total_cost is not above 0);
//   avoidable_days                      bed-days of the CSAP admissions;
//   population                          inhabitants of the group, summed over the population
//                                       rows of its key; null without a population table or
//                                       without a row for the key;
//   admission_rate_per_10k,
//   csap_rate_per_10k                   admissions and CSAP admissions per 10 000 inhabitants;
//                                       null where the population is null or 0.
//
// Groups come out in the order their first admission appears in the batch. Key values are
// compared as text: a municipality code stored as text in the batch meets the same code
// stored as a number in the population table. Null keys form a group of their own and meet
// null keys of the population table.
//
// Errors (kind Validation):
//   "Coluna de agrupamento '{name}' não encontrada no lote"
//   "Coluna de agrupamento '{name}' repetida" (named twice in `by`)
//   "Coluna de agrupamento '{name}' repetida no lote" (two columns of the batch bear the name)
//   "Coluna de agrupamento '{name}' de tipo não suportado: {type}"
//   "Coluna de agrupamento '{name}' ausente da tabela de população"
//   "Tabela de população sem coluna numérica 'population'"
// and those of the whole-batch evaluation (no usable principal-diagnosis column; a
// malformed batch).
#pragma once

#include <memory>
#include <span>
#include <string>

#include <arrow/type_fwd.h>

#include "core/domain/error.h"

namespace vantora {

Result<std::shared_ptr<arrow::RecordBatch>> evaluate_csap_by(const arrow::RecordBatch& admissions,
                                                             std::span<const std::string> by,
                                                             const arrow::RecordBatch* population = nullptr);

}  // namespace vantora
