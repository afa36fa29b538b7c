/*
 * Tests enrich_csap and csap_enrichment_step, which add or overwrite the is_csap, csap_group_id
 * and csap_group_name columns derived from a batch's main diagnosis. Each case builds a batch with
 * the batch helpers and enriches it through enrich_ok, which also fully validates the result.
 * expect_flags then compares every row with classify_cid10 and csap_group_name, so expected flags
 * come from the classifier itself rather than from hand-written values. The cases cover column
 * placement and types, kept schema metadata, reuse of untouched column data, in-place replacement,
 * repeat enrichment, the choice of diagnosis column, and slices.
 */
#include "core/domain/analytics/csap_enrichment.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/domain/analytics/csap.h"
#include "tests/cpp/analytics/batch_helpers.h"

namespace vantora {
namespace {

using testing::batch_of;
using testing::numbers;
using testing::text;

// Returns nullptr after recording a failure when enrichment errs, so callers ASSERT_TRUE on it
// before dereferencing. On success ValidateFull checks the produced buffers, offsets and UTF-8 in
// depth. It runs a second time only to build the failure message.
std::shared_ptr<arrow::RecordBatch> enrich_ok(const std::shared_ptr<arrow::RecordBatch>& batch) {
  auto result = enrich_csap(batch);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  if (!result.ok()) return nullptr;
  EXPECT_TRUE((*result)->ValidateFull().ok()) << (*result)->ValidateFull().ToString();
  return *result;
}

// Field names in schema order, so comparisons also check column positions.
std::vector<std::string> names_of(const arrow::RecordBatch& batch) {
  std::vector<std::string> names;
  for (const auto& f : batch.schema()->fields()) names.push_back(f->name());
  return names;
}

// Checks the three columns row by row against the classification of `diagnoses`.
void expect_flags(const arrow::RecordBatch& batch, const std::vector<std::optional<std::string>>& diagnoses) {
  // static_pointer_cast does no type check. An absent column yields nullptr, which the ASSERT_TRUE
  // below catches.
  const auto flags = std::static_pointer_cast<arrow::BooleanArray>(batch.GetColumnByName("is_csap"));
  const auto ids = std::static_pointer_cast<arrow::UInt8Array>(batch.GetColumnByName("csap_group_id"));
  const auto names = std::static_pointer_cast<arrow::StringArray>(batch.GetColumnByName("csap_group_name"));
  ASSERT_TRUE(flags && ids && names);
  ASSERT_EQ(batch.num_rows(), static_cast<std::int64_t>(diagnoses.size()));
  // is_csap must have no nulls, even for rows whose diagnosis is null or empty.
  EXPECT_EQ(flags->null_count(), 0);
  for (std::size_t row = 0; row < diagnoses.size(); ++row) {
    // A null diagnosis counts as not CSAP without reaching the classifier, as for the third entry
    // of kDiagnoses.
    const CsapGroupId group = diagnoses[row] ? classify_cid10(*diagnoses[row]) : kNotCsap;
    const auto i = static_cast<std::int64_t>(row);
    EXPECT_EQ(flags->Value(i), group != kNotCsap) << row;
    // Non-CSAP rows need a null id and a null name. CSAP rows need both valid and equal to the
    // classifier's group and its name.
    if (group == kNotCsap) {
      EXPECT_TRUE(ids->IsNull(i)) << row;
      EXPECT_TRUE(names->IsNull(i)) << row;
    } else {
      ASSERT_TRUE(ids->IsValid(i) && names->IsValid(i)) << row;
      EXPECT_EQ(ids->Value(i), group) << row;
      EXPECT_EQ(names->GetView(i), csap_group_name(group)) << row;
    }
  }
}

// Eleven diagnoses mixing dotted and undotted codes, a lowercase code, a null and an empty string.
// Which of them are CSAP is left to classify_cid10.
const std::vector<std::optional<std::string>> kDiagnoses = {
    "I10", "J18.0", std::nullopt, "A09", "O200", "", "Z00", "k92.2", "A19.2", "G000", "E64"};

TEST(CsapEnrichmentTest, AppendsTheThreeColumnsLastAndSharesTheOthers) {
  // Schema-level metadata must come through enrichment equal to this.
  auto metadata = arrow::key_value_metadata({"origem"}, {"SIH"});
  const auto batch = batch_of({{"record_id", text(std::vector<std::optional<std::string>>(kDiagnoses.size(), "x"))},
                               {"main_diagnosis_icd10", text(kDiagnoses)}},
                              metadata);
  const auto enriched = enrich_ok(batch);
  ASSERT_TRUE(enriched);
  EXPECT_EQ(names_of(*enriched), (std::vector<std::string>{"record_id", "main_diagnosis_icd10", "is_csap",
                                                           "csap_group_id", "csap_group_name"}));
  const auto& schema = *enriched->schema();
  // is_csap is a non-nullable boolean, while the id (uint8) and the name (utf8) are nullable.
  EXPECT_TRUE(schema.field(2)->Equals(arrow::field("is_csap", arrow::boolean(), false)));
  EXPECT_TRUE(schema.field(3)->Equals(arrow::field("csap_group_id", arrow::uint8(), true)));
  EXPECT_TRUE(schema.field(4)->Equals(arrow::field("csap_group_name", arrow::utf8(), true)));
  // The new fields carry no field-level metadata of their own.
  for (int i = 2; i < 5; ++i) EXPECT_EQ(schema.field(i)->metadata(), nullptr);
  ASSERT_NE(schema.metadata(), nullptr);
  EXPECT_TRUE(schema.metadata()->Equals(*metadata));
  // Untouched columns are the input's own column data, not copies.
  EXPECT_EQ(enriched->column_data(0), batch->column_data(0));
  EXPECT_EQ(enriched->column_data(1), batch->column_data(1));
  expect_flags(*enriched, kDiagnoses);
}

TEST(CsapEnrichmentTest, ReplacesExistingColumnsInPlace) {
  // csap_group_name is overwritten at position 0 and is_csap at position 2. The absent
  // csap_group_id goes last, and the unrelated length_of_stay_days keeps its data.
  const std::vector<std::optional<std::string>> diagnoses = {"I10", "R69", "J45"};
  // is_csap as the SIH placeholder would not be, an Int32 in the middle; csap_group_name first.
  const auto batch = batch_of({
      {"csap_group_name", numbers<arrow::Int64Type>({1, 2, 3})},
      {"main_diagnosis_icd10", text(diagnoses)},
      {"is_csap", numbers<arrow::Int32Type>({7, 7, 7})},
      {"length_of_stay_days", numbers<arrow::UInt16Type>({1, 2, 3})},
  });
  const auto enriched = enrich_ok(batch);
  ASSERT_TRUE(enriched);
  EXPECT_EQ(names_of(*enriched), (std::vector<std::string>{"csap_group_name", "main_diagnosis_icd10", "is_csap",
                                                           "length_of_stay_days", "csap_group_id"}));
  // The Int64 csap_group_name becomes utf8 at the same position.
  EXPECT_TRUE(enriched->schema()->field(0)->type()->Equals(arrow::utf8()));
  EXPECT_TRUE(enriched->schema()->field(2)->Equals(arrow::field("is_csap", arrow::boolean(), false)));
  EXPECT_EQ(enriched->column_data(3), batch->column_data(3));
  expect_flags(*enriched, diagnoses);

  // Enriching again changes nothing but the three columns' identity.
  const auto twice = enrich_ok(enriched);
  ASSERT_TRUE(twice);
  // RecordBatch::Equals compares values as well as schema, so a second pass yields identical
  // contents.
  EXPECT_TRUE(twice->schema()->Equals(*enriched->schema()));
  EXPECT_TRUE(twice->Equals(*enriched));
}

TEST(CsapEnrichmentTest, DiagnosesComeFromTheRoleLookup) {
  // With both columns present, primary_diagnosis is read. The Z00 rows of main_diagnosis_icd10 are
  // ignored, so the expected flags follow I10 and R69.
  const auto both = batch_of({
      {"main_diagnosis_icd10", text({"Z00", "Z00"})},
      {"primary_diagnosis", text({"I10", "R69"})},
  });
  const auto enriched = enrich_ok(both);
  ASSERT_TRUE(enriched);
  expect_flags(*enriched, {"I10", "R69"});

  // A non-string main_diagnosis_icd10 counts as no diagnosis column. The error lists the three
  // accepted names.
  const auto no_diagnosis = batch_of({{"main_diagnosis_icd10", numbers<arrow::Int32Type>({1})}});
  auto result = enrich_csap(no_diagnosis);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(),
            "Incompatibilidade de esquema de dados: Nenhuma coluna de diagnóstico principal encontrada "
            "(esperado 'primary_diagnosis', 'main_diagnosis_icd10' ou 'DIAG_PRINC')");
}

TEST(CsapEnrichmentTest, PipelineStepNeedsTheMainDiagnosisField) {
  // The step looks only for main_diagnosis_icd10. Without it, the batch passes through as the same
  // pointer, even though primary_diagnosis is present.
  const auto without = batch_of({{"primary_diagnosis", text({"I10"})}});
  auto passed = csap_enrichment_step(without);
  ASSERT_TRUE(passed.ok());
  EXPECT_EQ(*passed, without);

  const auto with = batch_of({{"main_diagnosis_icd10", text({"I10"})}});
  auto enriched = csap_enrichment_step(with);
  ASSERT_TRUE(enriched.ok());
  // One input column plus the three added ones gives 4.
  EXPECT_EQ((*enriched)->num_columns(), 4);

  // The field is there but unusable: the step fails like the enrichment.
  auto refused = csap_enrichment_step(batch_of({{"main_diagnosis_icd10", numbers<arrow::Int32Type>({1})}}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kSchemaIncompatibility);
}

// Row counts around the byte boundaries of the bitmaps, sliced inputs and the empty batch.
TEST(CsapEnrichmentTest, LengthsAndSlices) {
  std::vector<std::optional<std::string>> many;
  // 37 rows cycling through kDiagnoses. The offsets and lengths below straddle the 8-row bytes of
  // Arrow validity bitmaps, and length 0 gives empty batches.
  for (int i = 0; i < 37; ++i) many.push_back(kDiagnoses[i % kDiagnoses.size()]);
  const auto batch = batch_of({{"main_diagnosis_icd10", text(many)}});
  for (std::int64_t offset : {0, 1, 5, 8}) {
    for (std::int64_t length : {0, 1, 7, 8, 9, 16, 17, 29}) {
      if (offset + length > 37) continue;
      const auto enriched = enrich_ok(batch->Slice(offset, length));
      ASSERT_TRUE(enriched);
      // The expected diagnoses are the same window of `many` as the slice.
      expect_flags(*enriched, std::vector<std::optional<std::string>>(many.begin() + offset,
                                                                      many.begin() + offset + length));
    }
  }
}

}  // namespace
}  // namespace vantora
