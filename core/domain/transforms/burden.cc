/*
 * Computes years of potential life lost, its rate per 100 000 people, and the primary-care return
 * on investment. The functions are independent and keep no state. The two that can fail report it
 * through Result, with Portuguese messages as validation or analytical-transformation errors.
 */
#include "core/domain/transforms/burden.h"

#include <cmath>

namespace vantora {
namespace {

constexpr double kRatePopulationBase = 100000.0;

constexpr const char* kZeroPopulation = "População de referência para cálculo da taxa de APVP não pode ser zero";
constexpr const char* kInvestmentNotPositive =
    "Investimento na Atenção Primária deve ser estritamente positivo para cálculo de ROI";
constexpr const char* kFractionOutOfRange =
    "A fração atribuível evitável (alpha) deve estar no intervalo fechado [0.0, 1.0]";
constexpr const char* kNegativeAvoidableCost = "O custo hospitalar evitável não pode ser negativo";

}  // namespace

std::uint64_t compute_apvp(std::span<const std::uint16_t> ages, std::optional<std::uint16_t> cutoff_age) {
  // With the default cutoff of 70, ages {45, 70, 82, 0} give 25 + 0 + 0 + 70 = 95, and a cutoff of
  // 0 always yields 0.
  const std::uint16_t cutoff = cutoff_age.value_or(kDefaultApvpCutoffAge);
  std::uint64_t total = 0;
  for (const std::uint16_t age : ages) {
    if (age < cutoff) total += static_cast<std::uint64_t>(cutoff - age);
  }
  return total;
}

Result<double> compute_apvp_rate(std::uint64_t total_apvp, std::uint64_t population) {
  if (population == 0) return CoreError::validation(kZeroPopulation);
  // For example, 95 years over 50 000 people gives 95 / 50 000 × 100 000 = 190.
  return static_cast<double>(total_apvp) / static_cast<double>(population) * kRatePopulationBase;
}

Result<double> compute_roi(double avoidable_cost, double investment, double attributable_fraction) {
  // Written so that NaN fails only the fraction check.
  if (investment <= 0.0) return CoreError::analytical_transform(kInvestmentNotPositive);
  // NaN is tested first because it compares false in both range comparisons and would otherwise
  // pass.
  if (std::isnan(attributable_fraction) || attributable_fraction < 0.0 || attributable_fraction > 1.0) {
    return CoreError::analytical_transform(kFractionOutOfRange);
  }
  if (avoidable_cost < 0.0) return CoreError::analytical_transform(kNegativeAvoidableCost);
  // Cost 1 000 000, fraction 0.3 and investment 200 000 give (300 000 − 200 000) / 200 000 = 0.5,
  // and a fraction of 0 always yields −1.
  return (avoidable_cost * attributable_fraction - investment) / investment;
}

}  // namespace vantora
