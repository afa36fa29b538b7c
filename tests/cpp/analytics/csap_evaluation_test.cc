/*
 * Tests evaluate_csap, which sums a batch into a CsapEvaluation: admission and CSAP counts, total
 * and avoidable cost, avoidable days and an optional rate per 10 000. It also tests the text
 * readers parse_cost_text and parse_days_text. Diagnosis, cost and length-of-stay columns are each
 * found by trying several names in order and passing over columns of the wrong type. A missing
 * diagnosis column is an error, while missing cost or stay columns count as zero. evaluate_ok
 * records a failure and returns a default CsapEvaluation, so later expectations still run.
 */
#include "core/domain/analytics/csap_evaluation.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/cpp/analytics/batch_helpers.h"

namespace vantora {
namespace {

using testing::batch_of;
using testing::numbers;
using testing::text;

// The full display() text of the missing-diagnosis error, the same text the enrichment tests
// expect.
constexpr char kNoDiagnosis[] =
    "Incompatibilidade de esquema de dados: Nenhuma coluna de diagnóstico principal encontrada "
    "(esperado 'primary_diagnosis', 'main_diagnosis_icd10' ou 'DIAG_PRINC')";

// Diagnoses I10, J18.0, null, A09; costs 100, 50, 30, 20; stays 2, 3, 4, 5.
std::shared_ptr<arrow::RecordBatch> four_admissions() {
  return batch_of({
      {"main_diagnosis_icd10", text({"I10", "J18.0", std::nullopt, "A09"})},
      {"total_paid_amount", numbers<arrow::DoubleType>({100.0, 50.0, 30.0, 20.0})},
      {"length_of_stay_days", numbers<arrow::UInt16Type>({2, 3, 4, 5})},
  });
}

// A failed call yields a default, all-zero CsapEvaluation after recording the failure.
CsapEvaluation evaluate_ok(const arrow::RecordBatch& batch, std::optional<double> population = {}) {
  auto result = evaluate_csap(batch, population);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? *result : CsapEvaluation{};
}

TEST(CsapEvaluationTest, FourAdmissions) {
  // I10 and A09 are CSAP, giving 2 of 4 and proportion 0.5. Total cost 100+50+30+20 = 200 includes
  // the null-diagnosis row. Avoidable cost 100+20 = 120, which is 60 as a percentage of 200, and
  // avoidable days 2+5 = 7.
  const CsapEvaluation got = evaluate_ok(*four_admissions());
  EXPECT_EQ(got.total_admissions, 4u);
  EXPECT_EQ(got.csap_admissions, 2u);
  EXPECT_DOUBLE_EQ(got.csap_proportion, 0.5);
  EXPECT_DOUBLE_EQ(got.total_cost, 200.0);
  EXPECT_DOUBLE_EQ(got.avoidable_cost, 120.0);
  EXPECT_DOUBLE_EQ(got.avoidable_cost_proportion, 60.0);
  EXPECT_EQ(got.avoidable_days, 7u);
  EXPECT_FALSE(got.csap_rate_per_10k.has_value());
}

TEST(CsapEvaluationTest, RateNeedsANonZeroPopulation) {
  struct Case {
    std::optional<double> population;
    std::optional<double> rate;
  };
  // A population estimate with a fraction is as good as a whole count.
  const Case cases[] = {{20000, 1.0}, {0, std::nullopt}, {std::nullopt, std::nullopt}, {3, 2.0 / 3 * 10000.0},
                        {1.5e6, 2.0 / 1.5e6 * 10000.0}, {2.5, 2.0 / 2.5 * 10000.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate_ok(*four_admissions(), c.population).csap_rate_per_10k, c.rate);
  }
}

TEST(CsapEvaluationTest, EmptyBatchNeverFails) {
  // A column named "diagnosis" is not an accepted diagnosis name, yet an empty batch still
  // succeeds, as does one with no columns at all.
  const auto no_diagnosis = batch_of({{"diagnosis", text({})}});
  CsapEvaluation zeros;
  EXPECT_EQ(evaluate_ok(*no_diagnosis), zeros);
  // On an empty batch any given population, even 0, yields a rate of 0.0. On non-empty data a zero
  // population yields no rate.
  zeros.csap_rate_per_10k = 0.0;
  EXPECT_EQ(evaluate_ok(*no_diagnosis, 0), zeros);
  EXPECT_EQ(evaluate_ok(*no_diagnosis, 500), zeros);
  EXPECT_EQ(evaluate_ok(*batch_of({}), 1), zeros);
}

TEST(CsapEvaluationTest, DiagnosisColumnIsRequired) {
  // Names must match exactly: Main_Diagnosis_ICD10 is refused, though diag_princ is accepted in
  // later tests. LargeString and Int32 columns are refused too. Every case gives the same schema
  // error.
  const std::shared_ptr<arrow::RecordBatch> refused[] = {
      batch_of({{"diagnosis", text({"I10"})}}),
      batch_of({{"Main_Diagnosis_ICD10", text({"I10"})}}),
      // Types other than 32-bit-offset UTF-8 are passed over as if absent.
      batch_of({{"DIAG_PRINC", testing::column_of<arrow::LargeStringBuilder, std::string>({"I10"})}}),
      batch_of({{"primary_diagnosis", numbers<arrow::Int32Type>({10})}}),
  };
  for (const auto& batch : refused) {
    auto result = evaluate_csap(*batch, 10);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::kSchemaIncompatibility);
    EXPECT_EQ(result.error().display(), kNoDiagnosis);
  }
}

TEST(CsapEvaluationTest, RoleNamesTriedInOrderAndWrongTypesPassedOver) {
  // primary_diagnosis wins over main_diagnosis_icd10; a binary primary_diagnosis would not.
  auto got = evaluate_ok(*batch_of({
      {"main_diagnosis_icd10", text({"Z00", "Z00"})},
      {"primary_diagnosis", text({"I10", "E11"})},
  }));
  EXPECT_EQ(got.csap_admissions, 2u);
  got = evaluate_ok(*batch_of({
      {"primary_diagnosis", testing::column_of<arrow::BinaryBuilder, std::string>({"Z00", "Z00"})},
      {"diag_princ", text({"I10", "R69"})},
  }));
  EXPECT_EQ(got.csap_admissions, 1u);

  // total_cost before VAL_TOT.
  got = evaluate_ok(*batch_of({
      {"DIAG_PRINC", text({"I10"})},
      {"VAL_TOT", numbers<arrow::DoubleType>({999.0})},
      {"total_cost", numbers<arrow::DoubleType>({12.5})},
  }));
  // total_cost is preferred over VAL_TOT.
  EXPECT_DOUBLE_EQ(got.total_cost, 12.5);

  // A decimal total_cost is not a cost column: VAL_TOT is read instead.
  auto decimal_type = arrow::decimal128(10, 2);
  // The decimal holds 1250 at scale 2, that is 12.50. The expected 7.25 shows it is not read.
  auto decimal = testing::column_of<arrow::Decimal128Builder, arrow::Decimal128>({arrow::Decimal128(1250)},
                                                                                 decimal_type);
  got = evaluate_ok(*batch_of({
      {"DIAG_PRINC", text({"I10"})},
      {"total_cost", decimal},
      {"VAL_TOT", text({" 7.25 "})},
      {"dias_perm", numbers<arrow::DoubleType>({9.0})},  // not an accepted length-of-stay type
      {"DIAS_PERM", text({"+3"})},
  }));
  // " 7.25 " is read with its spaces trimmed. The double dias_perm is skipped, and DIAS_PERM "+3"
  // gives 3 avoidable days for the single CSAP row.
  EXPECT_DOUBLE_EQ(got.total_cost, 7.25);
  EXPECT_EQ(got.avoidable_days, 3u);
}

// Every accepted type of the optional columns, with nulls, in one CSAP row and one other.
TEST(CsapEvaluationTest, CostAndStayReadings) {
  struct Case {
    const char* what;
    std::shared_ptr<arrow::Array> cost;
    std::shared_ptr<arrow::Array> days;
    double total_cost;
    double avoidable_cost;
    std::uint64_t avoidable_days;
  };
  // Traces: negative costs are summed as they are, giving -4+10+1 = 7 total and -4+10 = 6
  // avoidable. A uint32 sum past its range is kept in uint64, giving 4000000001. The largest
  // uint64 cost becomes its nearest double. Negative days count 0. "12,50" reads as 0, so the text
  // costs give 0+100-0.5 = 99.5 in total and 100 avoidable. The first text cost reads as 3.5, and
  // "abc" and "x" read as 0.
  const std::vector<Case> cases = {
      {"float32/uint8", numbers<arrow::FloatType>({1.5f, 2.0f, std::nullopt}),
       numbers<arrow::UInt8Type>({200, 7, std::nullopt}), 3.5, 3.5, 207},
      {"int64/uint32", numbers<arrow::Int64Type>({-4, 10, 1}), numbers<arrow::UInt32Type>({4000000000u, 1, 1}),
       7.0, 6.0, 4000000001u},
      {"uint64/int32", numbers<arrow::UInt64Type>({std::numeric_limits<std::uint64_t>::max(), 0, 0}),
       numbers<arrow::Int32Type>({-2, 6, 1}), 18446744073709551615.0, 18446744073709551615.0, 6},
      {"text/int64", text({"12,50", "1e2", "-0.5"}), numbers<arrow::Int64Type>({-1, 5, std::nullopt}), 99.5,
       100.0, 5},
      {"text/text", text({"\xC2\xA0+3.5\xE3\x80\x80", std::nullopt, "abc"}), text({"-3", " +4 ", "x"}), 3.5,
       3.5, 4},
  };
  // Row 2 (Z00) adds only to the total cost, never to avoidable cost or days.
  for (const Case& c : cases) {
    // Rows 0 and 1 are CSAP; row 2 is not.
    const auto batch = batch_of({
        {"main_diagnosis_icd10", text({"I10", "j45", "Z00"})},
        {"total_paid_amount", c.cost},
        {"length_of_stay_days", c.days},
    });
    const CsapEvaluation got = evaluate_ok(*batch);
    EXPECT_EQ(got.csap_admissions, 2u) << c.what;
    EXPECT_DOUBLE_EQ(got.total_cost, c.total_cost) << c.what;
    EXPECT_DOUBLE_EQ(got.avoidable_cost, c.avoidable_cost) << c.what;
    EXPECT_EQ(got.avoidable_days, c.avoidable_days) << c.what;
  }
}

TEST(CsapEvaluationTest, AbsentOptionalColumnsCountZero) {
  // With no cost or stay column, the costs, their proportion and the days are all zero. The
  // division by a zero total yields 0, not NaN. I10 and N39.0 count as CSAP, and the null
  // diagnosis does not.
  const CsapEvaluation got = evaluate_ok(*batch_of({{"diag_princ", text({"I10", std::nullopt, "N39.0"})}}));
  EXPECT_EQ(got.total_admissions, 3u);
  EXPECT_EQ(got.csap_admissions, 2u);
  EXPECT_DOUBLE_EQ(got.csap_proportion, 2.0 / 3.0);
  EXPECT_EQ(got.total_cost, 0.0);
  EXPECT_EQ(got.avoidable_cost_proportion, 0.0);
  EXPECT_EQ(got.avoidable_days, 0u);
}

// A slice shares its parent's buffers from an offset; every reading must honour it.
TEST(CsapEvaluationTest, SlicedBatch) {
  const auto batch = batch_of({
      {"main_diagnosis_icd10", text({"I10", "I10", std::nullopt, "A09", "Z00", "E11"})},
      {"total_paid_amount", numbers<arrow::DoubleType>({1000.0, 100.0, 30.0, std::nullopt, 7.0, 1000.0})},
      {"length_of_stay_days", text({"99", "2", "4", "5", "6", "99"})},
  });
  // The slice takes rows 1 to 4: I10 (100, 2 days), null (30), A09 (null cost, 5 days) and Z00
  // (7). Total cost 100+30+7 = 137, avoidable 100, days 2+5 = 7. The 1000 and 99 values at the
  // ends would show up if the offset were ignored.
  const CsapEvaluation got = evaluate_ok(*batch->Slice(1, 4));
  EXPECT_EQ(got.total_admissions, 4u);
  EXPECT_EQ(got.csap_admissions, 2u);
  EXPECT_DOUBLE_EQ(got.total_cost, 137.0);
  EXPECT_DOUBLE_EQ(got.avoidable_cost, 100.0);
  EXPECT_EQ(got.avoidable_days, 7u);
}

TEST(CsapEvaluationTest, MalformedBatchIsRefused) {
  // Three rows declared, two values in the column.
  auto schema = arrow::schema({arrow::field("main_diagnosis_icd10", arrow::utf8())});
  // The declared length disagrees with the column, and evaluation refuses it with
  // kAnalyticalTransform, not a schema error.
  auto batch = arrow::RecordBatch::Make(schema, 3, {text({"I10", "A09"})});
  auto result = evaluate_csap(*batch);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ErrorKind::kAnalyticalTransform);
}

TEST(CsapEvaluationTest, CostText) {
  struct Case {
    const char* text;
    double value;
  };
  // Accepted: decimal text with an optional single sign, an exponent, a bare leading or trailing
  // dot, and surrounding blanks. Everything else reads 0.0, including comma decimals, infinities,
  // NaN, hex, an overflowing exponent, currency prefixes and embedded spaces. The last entry reads
  // 8.0.
  const Case cases[] = {
      {"12.50", 12.5},   {"  12.5\t", 12.5}, {"+12.5", 12.5},  {"-12.5", -12.5},  {"1e3", 1000.0},
      {"1.5E-2", 0.015}, {".5", 0.5},        {"5.", 5.0},      {"12,50", 0.0},    {"", 0.0},
      {"  ", 0.0},       {"+", 0.0},         {"-", 0.0},       {"+-1", 0.0},      {"--1", 0.0},
      {"inf", 0.0},      {"nan", 0.0},       {"-inf", 0.0},    {"0x10", 0.0},     {"1e", 0.0},
      {"1 2", 0.0},      {"1e999", 0.0},     {"R$ 10", 0.0},   {"\xE2\x80\x83" "8\xC2\x85", 8.0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cost_text(c.text), c.value) << "'" << c.text << "'";
}

TEST(CsapEvaluationTest, DaysText) {
  struct Case {
    const char* text;
    std::uint64_t value;
  };
  // Accepted: an unsigned integer with an optional single '+', leading zeros and surrounding
  // spaces. Signs other than one '+', fractions, suffixes and values above 18446744073709551615
  // read 0, while that maximum itself is kept.
  const Case cases[] = {
      {"3", 3},
      {"+3", 3},
      {" 03 ", 3},
      {"-3", 0},
      {"-0", 0},
      {"", 0},
      {"+", 0},
      {"3.0", 0},
      {"3d", 0},
      {"++3", 0},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 0},
      {"99999999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_days_text(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace vantora
