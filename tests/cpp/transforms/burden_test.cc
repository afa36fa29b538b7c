/*
 * Tests the burden arithmetic: APVP (years lost below an age cutoff), its rate against a reference
 * population, and primary-care ROI, including the exact error texts and the order in which bad
 * inputs are refused.
 */
#include "core/domain/transforms/burden.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(Apvp, SumsYearsBelowTheCutoff) {
  const std::vector<std::uint16_t> ages = {0, 35, 69, 70, 90};
  // The default cutoff is 70: 70 + 35 + 1 + 0 + 0 = 106. With 75 the sum is 75 + 40 + 6 + 5 + 0 =
  // 126. With 0, no age lies below the cutoff.
  EXPECT_EQ(compute_apvp(ages), 106u);
  EXPECT_EQ(compute_apvp(ages, 75), 126u);
  EXPECT_EQ(compute_apvp(ages, 0), 0u);
  EXPECT_EQ(compute_apvp({}), 0u);
  // The sum outgrows 32 bits without wrapping.
  const std::vector<std::uint16_t> infants(100000, 0);
  // 100000 × 65535 = 6553500000, which is above 2^32 = 4294967296.
  EXPECT_EQ(compute_apvp(infants, 65535), 6553500000u);
}

TEST(Apvp, Rate) {
  // The rate is per 100000 people: 106 × 100000 / 50000 = 212. The maximum uint64 × 100000 rounds
  // to 1.8446744073709552e24 as a double.
  EXPECT_EQ(*compute_apvp_rate(106, 50000), 212.0);
  EXPECT_EQ(*compute_apvp_rate(0, 1), 0.0);
  EXPECT_EQ(*compute_apvp_rate(std::numeric_limits<std::uint64_t>::max(), 1), 1.8446744073709552e24);
  const Result<double> zero = compute_apvp_rate(106, 0);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().display(),
            "Erro de validação ou esquema: População de referência para cálculo da taxa de APVP não pode ser zero");
}

TEST(Roi, ValuesAndChecksInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string investment =
      "Erro durante transformação analítica de dados: Investimento na Atenção Primária deve ser estritamente "
      "positivo para cálculo de ROI";
  const std::string fraction =
      "Erro durante transformação analítica de dados: A fração atribuível evitável (alpha) deve estar no "
      "intervalo fechado [0.0, 1.0]";
  const std::string cost =
      "Erro durante transformação analítica de dados: O custo hospitalar evitável não pode ser negativo";
  struct Case {
    double avoidable_cost, investment, fraction;
    double value;       // when no error
    std::string error;  // display text, empty when the result is a value
  };
  // ROI = (avoidable_cost × fraction − investment) / investment, so 1000 × 0.5 = 500 and (500 −
  // 100) / 100 = 4. Investment is checked first and must be above zero, so -0.0 fails. The
  // fraction comes next, in [0, 1], and NaN fails it. The cost comes last.
  const Case cases[] = {
      {1000, 100, 0.5, 4.0, ""},
      {100, 100, 0.5, -0.5, ""},
      {0, 100, 0, -1.0, ""},
      {100, 100, 1, 0.0, ""},
      {1000, 0, 2, 0, investment},  // investment first, even with a bad fraction
      {1000, -1, 0.5, 0, investment},
      {1000, -0.0, 0.5, 0, investment},
      {-5, 100, 1.5, 0, fraction},  // fraction before the negative cost
      {1000, 100, -0.1, 0, fraction},
      {1000, 100, nan, 0, fraction},
      {-5, 100, 0.5, 0, cost},
      {nan, 100, 0.5, nan, ""},  // NaN passes the checks and comes out
      {1000, nan, 0.5, nan, ""},
  };
  for (const Case& c : cases) {
    const Result<double> roi = compute_roi(c.avoidable_cost, c.investment, c.fraction);
    const auto label = std::to_string(c.avoidable_cost) + ", " + std::to_string(c.investment) + ", " +
                       std::to_string(c.fraction);
    if (c.error.empty()) {
      ASSERT_TRUE(roi.ok()) << label;
      // NaN never compares equal, so a NaN result is checked with isnan instead of
      // EXPECT_DOUBLE_EQ.
      if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(*roi)) << label;
      } else {
        EXPECT_DOUBLE_EQ(*roi, c.value) << label;
      }
    } else {
      ASSERT_FALSE(roi.ok()) << label;
      EXPECT_EQ(roi.error().kind(), ErrorKind::kAnalyticalTransform);
      EXPECT_EQ(roi.error().display(), c.error) << label;
    }
  }
}

}  // namespace
}  // namespace vantora
