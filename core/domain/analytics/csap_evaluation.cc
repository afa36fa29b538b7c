#include "core/domain/analytics/csap_evaluation.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <charconv>
#include <limits>
#include <type_traits>
#include <variant>

#include "core/domain/analytics/csap.h"
#include "core/domain/analytics/csap_columns_internal.h"
#include "core/domain/analytics/csap_readers_internal.h"
#include "core/domain/unicode.h"

namespace vantora {

double parse_cost_text(std::string_view text) noexcept {
  text = trim_unicode(text);
  // from_chars takes a leading '-' itself, not a '+', and would also accept "inf" and
  // "nan"; a decimal number starts, after its one sign, with a digit or the point.
  std::size_t first = 0;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-') {
    first = 1;
  }
  if (text.size() <= first) return 0.0;
  const char lead = text[first];
  if (!((lead >= '0' && lead <= '9') || lead == '.')) return 0.0;
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc{} || stop != end) return 0.0;
  return value;
}

std::uint64_t parse_days_text(std::string_view text) noexcept {
  text = trim_unicode(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// One pass, every accumulator a plain number. A length of stay is read only for CSAP
// rows: it contributes nowhere else, and reading it has no other effect.
template <typename Cost, typename Days>
void accumulate(const csap_internal::TextColumn& diagnosis, const Cost& cost, const Days& days, std::int64_t rows,
                CsapEvaluation& out) {
  double total_cost = 0.0;
  double avoidable_cost = 0.0;
  std::uint64_t csap_admissions = 0;
  std::uint64_t avoidable_days = 0;
  for (std::int64_t row = 0; row < rows; ++row) {
    const double row_cost = cost(row);
    total_cost += row_cost;
    if (!diagnosis.valid(row) || classify_cid10(diagnosis.at(row)) == kNotCsap) continue;
    ++csap_admissions;
    avoidable_cost += row_cost;
    avoidable_days += days(row);
  }
  out.total_cost = total_cost;
  out.avoidable_cost = avoidable_cost;
  out.csap_admissions = csap_admissions;
  out.avoidable_days = avoidable_days;
}

}  // namespace

Result<CsapEvaluation> evaluate_csap(const arrow::RecordBatch& batch,
                                     std::optional<double> reference_population) {
  CsapEvaluation out;
  const std::int64_t rows = batch.num_rows();
  if (rows <= 0) {
    // An empty batch is answered before any column is looked for, so it never fails.
    if (reference_population) out.csap_rate_per_10k = 0.0;
    return out;
  }
  VANTORA_RETURN_IF_ERROR(csap_internal::check_batch_shape(batch));
  VANTORA_ASSIGN_OR_RETURN(const int diagnosis_index, csap_internal::find_diagnosis_column(*batch.schema()));
  const csap_internal::TextColumn diagnosis(*batch.column_data(diagnosis_index));
  const csap_internal::CostReader cost = csap_internal::cost_reader(batch);
  const csap_internal::DaysReader days = csap_internal::days_reader(batch);
  std::visit([&](const auto& c, const auto& d) { accumulate(diagnosis, c, d, rows, out); }, cost, days);

  out.total_admissions = static_cast<std::uint64_t>(rows);
  out.csap_proportion = static_cast<double>(out.csap_admissions) / static_cast<double>(rows);
  out.avoidable_cost_proportion = out.total_cost > 0.0 ? out.avoidable_cost / out.total_cost * 100.0 : 0.0;
  if (reference_population && *reference_population > 0.0) {
    out.csap_rate_per_10k = static_cast<double>(out.csap_admissions) / *reference_population * 10000.0;
  }
  return out;
}

}  // namespace vantora
