/*
 * Tests evaluate_csap_by, which groups a batch by the named key columns and returns one row per
 * distinct key combination carrying the evaluate_csap figures. When a population table is given,
 * it adds population and rates per 10 000. Population rows are matched by the same key names,
 * summed over repeated keys, and matched even when a numeric key meets a text key. Null keys form
 * their own group and match a null population key. Bad keys or populations fail with kValidation
 * and a specific detail message.
 */
#include "core/domain/analytics/csap_rates.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/domain/analytics/csap_evaluation.h"
#include "tests/cpp/analytics/batch_helpers.h"

namespace vantora {
namespace {

using testing::batch_of;
using testing::numbers;
using testing::text;

// Two municipalities and both sexes. CSAP diagnoses: I10 and A09 (J18.0 and S72 are not).
//   1200401 M: I10 (100, 2 days), J18.0 (50)      -> 2 admissions, 1 CSAP
//   1200401 F: A09 (20, 5 days)                   -> 1 admission, 1 CSAP
//   1200104 M: S72 (300), null diagnosis (30)     -> 2 admissions, 0 CSAP
std::shared_ptr<arrow::RecordBatch> admissions() {
  return batch_of({
      {"municipality_residence", text({"1200401", "1200401", "1200401", "1200104", "1200104"})},
      {"sex", text({"M", "M", "F", "M", "M"})},
      {"main_diagnosis_icd10", text({"I10", "J18.0", "A09", "S72", std::nullopt})},
      {"total_paid_amount", numbers<arrow::DoubleType>({100.0, 50.0, 20.0, 300.0, 30.0})},
      {"length_of_stay_days", numbers<arrow::UInt16Type>({2, 3, 5, 7, 1})},
  });
}

// Returns nullptr after recording a failure, so callers assert on the result first.
std::shared_ptr<arrow::RecordBatch> evaluate_ok(const arrow::RecordBatch& batch, std::vector<std::string> by,
                                                const arrow::RecordBatch* population = nullptr) {
  auto result = evaluate_csap_by(batch, by, population);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? *result : nullptr;
}

// The caller chooses the array type, and static_pointer_cast does not check it.
template <typename ArrayT>
auto value(const arrow::RecordBatch& batch, const std::string& column, std::int64_t row) {
  return std::static_pointer_cast<ArrayT>(batch.GetColumnByName(column))->Value(row);
}

// Reads a row of a double column as an optional, empty where the row is null.
std::optional<double> nullable(const arrow::RecordBatch& batch, const std::string& column, std::int64_t row) {
  const auto array = std::static_pointer_cast<arrow::DoubleArray>(batch.GetColumnByName(column));
  if (array->IsNull(row)) return std::nullopt;
  return array->Value(row);
}

TEST(CsapRatesTest, GroupsInFirstAppearanceOrderWithTheirFigures) {
  // Population keyed by a numeric municipality code and split by age band: summed per key.
  const auto population = batch_of({
      {"municipality_residence", numbers<arrow::Int64Type>({1200401, 1200401, 1200401, 1200104})},
      {"sex", text({"M", "M", "F", "M"})},
      {"age_band", text({"0-4", "5-9", "0-4", "0-4"})},
      {"population", numbers<arrow::DoubleType>({15000.0, 5000.0, 10000.0, 0.0})},
  });
  const auto got = evaluate_ok(*admissions(), {"municipality_residence", "sex"}, population.get());
  ASSERT_NE(got, nullptr);
  // Groups follow first appearance in the batch: 1200401 M, 1200401 F, then 1200104 M.
  ASSERT_EQ(got->num_rows(), 3);
  EXPECT_EQ(got->schema()->field(0)->name(), "municipality_residence");
  // The key column keeps the batch's string type, although the population key is Int64.
  EXPECT_EQ(got->schema()->field(0)->type()->id(), arrow::Type::STRING);

  struct Expected {
    std::string municipality, sex;
    std::uint64_t admissions, csap;
    double proportion, cost, avoidable, cost_fraction;
    std::uint64_t days;
    std::optional<double> population, admission_rate, csap_rate;
  };
  // Rates are count / population × 10 000. M gives 2/20000 → 1.0 and 1/20000 → 0.5, and F gives
  // 1/10000 → 1.0. avoidable_cost_proportion here is a fraction, 100/150. Total cost 300+30 = 330
  // counts the null-diagnosis row.
  const Expected expected[] = {
      {"1200401", "M", 2, 1, 0.5, 150.0, 100.0, 100.0 / 150.0, 2, 20000.0, 1.0, 0.5},
      {"1200401", "F", 1, 1, 1.0, 20.0, 20.0, 1.0, 5, 10000.0, 1.0, 1.0},
      // A population of 0 has no rate.
      {"1200104", "M", 2, 0, 0.0, 330.0, 0.0, 0.0, 0, 0.0, std::nullopt, std::nullopt},
  };
  for (std::int64_t row = 0; row < 3; ++row) {
    const Expected& want = expected[row];
    SCOPED_TRACE(row);
    EXPECT_EQ(value<arrow::StringArray>(*got, "municipality_residence", row), want.municipality);
    EXPECT_EQ(value<arrow::StringArray>(*got, "sex", row), want.sex);
    EXPECT_EQ(value<arrow::UInt64Array>(*got, "total_admissions", row), want.admissions);
    EXPECT_EQ(value<arrow::UInt64Array>(*got, "csap_admissions", row), want.csap);
    EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "csap_proportion", row), want.proportion);
    EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "total_cost", row), want.cost);
    EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "avoidable_cost", row), want.avoidable);
    EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "avoidable_cost_proportion", row), want.cost_fraction);
    EXPECT_EQ(value<arrow::UInt64Array>(*got, "avoidable_days", row), want.days);
    EXPECT_EQ(nullable(*got, "population", row), want.population);
    EXPECT_EQ(nullable(*got, "admission_rate_per_10k", row), want.admission_rate);
    EXPECT_EQ(nullable(*got, "csap_rate_per_10k", row), want.csap_rate);
  }
}

TEST(CsapRatesTest, WithoutPopulationRatesAreNullAndNoKeysIsTheWholeBatch) {
  // No keys yields a single row for the whole batch, matching evaluate_csap's counts, costs and
  // days.
  const auto got = evaluate_ok(*admissions(), {});
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->num_rows(), 1);
  const auto whole = evaluate_csap(*admissions());
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(value<arrow::UInt64Array>(*got, "total_admissions", 0), whole->total_admissions);
  EXPECT_EQ(value<arrow::UInt64Array>(*got, "csap_admissions", 0), whole->csap_admissions);
  EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "total_cost", 0), whole->total_cost);
  EXPECT_EQ(value<arrow::UInt64Array>(*got, "avoidable_days", 0), whole->avoidable_days);
  // The whole-batch call reports a percentage; the table a fraction.
  EXPECT_DOUBLE_EQ(value<arrow::DoubleArray>(*got, "avoidable_cost_proportion", 0) * 100.0,
                   whole->avoidable_cost_proportion);
  // Without a population table, population and rates are null.
  EXPECT_EQ(nullable(*got, "population", 0), std::nullopt);
  EXPECT_EQ(nullable(*got, "csap_rate_per_10k", 0), std::nullopt);
}

TEST(CsapRatesTest, NullKeysDictionaryKeysAndUnmatchedPopulation) {
  // Indices 0, 1, 0 and null decode to M, F, M and a null key. The output key comes back as plain
  // strings.
  auto dictionary = arrow::DictionaryArray::FromArrays(arrow::dictionary(arrow::int32(), arrow::utf8()),
                                                       numbers<arrow::Int32Type>({0, 1, 0, std::nullopt}),
                                                       text({"M", "F"}));
  ASSERT_TRUE(dictionary.ok());
  const auto batch = batch_of({
      {"sex", *dictionary},
      {"main_diagnosis_icd10", text({"I10", "I10", "S72", "A09"})},
  });
  const auto population = batch_of({
      {"sex", text({"M", std::nullopt})},
      {"population", numbers<arrow::Int64Type>({40000, 10000})},
  });
  // M covers I10 and S72 (1 CSAP of 2), F covers I10, and the null key covers A09.
  const auto got = evaluate_ok(*batch, {"sex"}, population.get());
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->num_rows(), 3);
  const auto sex = std::static_pointer_cast<arrow::StringArray>(got->GetColumnByName("sex"));
  EXPECT_EQ(sex->GetView(0), "M");
  EXPECT_EQ(sex->GetView(1), "F");
  EXPECT_TRUE(sex->IsNull(2));
  EXPECT_EQ(nullable(*got, "csap_rate_per_10k", 0), 0.25);  // 1 CSAP of 2 M rows, 40 000 inhabitants
  EXPECT_EQ(nullable(*got, "population", 1), std::nullopt);  // no F row in the population table
  EXPECT_EQ(nullable(*got, "csap_rate_per_10k", 2), 1.0);  // null key meets the null key
}

// Each refusal is a kValidation error whose detail names the key or column at fault. The final
// call shows the same batch and key succeed with a well-formed population.
TEST(CsapRatesTest, RefusesBadKeysAndPopulations) {
  const auto good_population = batch_of({
      {"sex", text({"M"})},
      {"population", numbers<arrow::Int64Type>({1})},
  });
  const auto without_key = batch_of({{"population", numbers<arrow::Int64Type>({1})}});
  const auto text_population = batch_of({{"sex", text({"M"})}, {"population", text({"1"})}});
  const auto with_list = batch_of({
      {"main_diagnosis_icd10", text({"I10"})},
      {"codes", *arrow::MakeArrayOfNull(arrow::list(arrow::utf8()), 1)},
  });
  struct Case {
    const char* name;
    const arrow::RecordBatch* batch;
    std::vector<std::string> by;
    const arrow::RecordBatch* population;
    std::string message;
  };
  const auto batch = admissions();
  const Case cases[] = {
      {"missing", batch.get(), {"uf"}, nullptr, "Coluna de agrupamento 'uf' não encontrada no lote"},
      {"repeated", batch.get(), {"sex", "sex"}, nullptr, "Coluna de agrupamento 'sex' repetida"},
      {"unsupported", with_list.get(), {"codes"}, nullptr,
       "Coluna de agrupamento 'codes' de tipo não suportado: list<item: string>"},
      {"population without the key", batch.get(), {"sex"}, without_key.get(),
       "Coluna de agrupamento 'sex' ausente da tabela de população"},
      {"population as text", batch.get(), {"sex"}, text_population.get(),
       "Tabela de população sem coluna numérica 'population'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = evaluate_csap_by(*c.batch, c.by, c.population);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(result.error().detail(), c.message);
  }
  EXPECT_TRUE(evaluate_csap_by(*batch, std::vector<std::string>{"sex"}, good_population.get()).ok());
}

}  // namespace
}  // namespace vantora
