// Burden-of-disease and primary-care economic indicators: years of potential life
// lost (Anos Potenciais de Vida Perdidos, APVP, also known as YLL), its rate per
// 100 000 inhabitants, and the return on investment of primary care.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/domain/error.h"

namespace vantora {

// The age up to which a death counts as premature when no cutoff is given.
inline constexpr std::uint16_t kDefaultApvpCutoffAge = 70;

// Sum over the ages at death (whole years) of the years left to the cutoff; deaths at
// or above the cutoff add nothing.
std::uint64_t compute_apvp(std::span<const std::uint16_t> ages,
                           std::optional<std::uint16_t> cutoff_age = std::nullopt);

// APVP per 100 000 inhabitants; a validation error for a population of zero.
Result<double> compute_apvp_rate(std::uint64_t total_apvp, std::uint64_t population);

// (avoidable_cost × attributable_fraction − investment) / investment, as a ratio.
// Analytical-transformation errors, checked in this order: investment not positive,
// fraction outside [0, 1] or NaN, negative avoidable cost. A NaN investment or cost
// passes the checks and gives NaN.
Result<double> compute_roi(double avoidable_cost, double investment, double attributable_fraction);

}  // namespace vantora
