// CSAP evaluation: reduces a batch of hospital admissions to admission, cost and
// bed-day totals for the CSAP admissions and for all of them.
//
// Columns are found by role (see csap_columns_internal.h): the principal diagnosis is
// required, cost and length of stay are optional. Nulls, absent optional columns,
// unparseable texts and negative signed lengths of stay all count as 0.
//
// Errors:
//   SchemaIncompatibility  "Nenhuma coluna de diagnóstico principal encontrada (esperado
//                          'primary_diagnosis', 'main_diagnosis_icd10' ou 'DIAG_PRINC')"
//                          when no usable diagnosis column exists (never for an empty batch);
//   AnalyticalTransform    the columnar library's description of a malformed batch.
#pragma once

#include <arrow/type_fwd.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

// Fields in the order of the dictionary Engine.evaluate_csap returns.
struct CsapEvaluation {
  std::uint64_t total_admissions = 0;
  std::uint64_t csap_admissions = 0;
  // A fraction in [0, 1].
  double csap_proportion = 0.0;
  double total_cost = 0.0;
  double avoidable_cost = 0.0;
  // A percentage: avoidable_cost / total_cost * 100 when total_cost > 0, else 0.
  double avoidable_cost_proportion = 0.0;
  std::uint64_t avoidable_days = 0;
  // CSAP admissions per 10 000 inhabitants; absent without a (non-zero) reference
  // population, except that an empty batch with any population given yields 0.
  std::optional<double> csap_rate_per_10k;

  bool operator==(const CsapEvaluation&) const = default;
};

// `reference_population` is a count of inhabitants; an estimate with a fraction (1.5e6, a
// projection) is as good as a whole number.
Result<CsapEvaluation> evaluate_csap(const arrow::RecordBatch& batch,
                                     std::optional<double> reference_population = std::nullopt);

// Readings of a cost or a length of stay written as text; exposed for their own tests.
// A decimal number with a dot, optional sign and exponent, after trimming Unicode white
// space; anything else (a decimal comma, inf, nan, an out-of-range value) reads as 0.
double parse_cost_text(std::string_view text) noexcept;
// An unsigned 64-bit decimal integer with an optional leading '+', after trimming; a minus
// sign, any other character, an empty text or an overflow reads as 0.
std::uint64_t parse_days_text(std::string_view text) noexcept;

}  // namespace vantora
