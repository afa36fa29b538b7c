// Arbitrary bytes as diagnoses, costs and lengths of stay: classification paths agree,
// the text readings never fail, and the enriched batch is valid and agrees row by row.
#include <arrow/api.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/domain/analytics/csap.h"
#include "core/domain/analytics/csap_enrichment.h"
#include "core/domain/analytics/csap_evaluation.h"

namespace {

// Aborts on a failed condition, so libFuzzer reports a crash and keeps the input that caused it.
void require(bool condition) {
  if (!condition) std::abort();
}

// Recomputes the group by calling the scalar rule matcher directly. It normalises the code and
// drops it when overlong or shorter than three characters. It picks the rule list by first letter,
// packs the second and third characters, and takes the fourth-character class from index 0 when
// the code has only three characters.
vantora::CsapGroupId rule_by_rule(std::string_view raw) {
  const vantora::NormalisedCid10 code = vantora::normalise_cid10(raw);
  if (code.overlong || code.length < 3) return vantora::kNotCsap;
  // Unsigned arithmetic makes a byte below 'A' wrap to a huge value. For example '0' (48) minus 65
  // wraps, so the single test below rejects bytes both below 'A' and above 'Z'.
  const unsigned letter = static_cast<unsigned char>(code.text[0]) - unsigned{'A'};
  if (letter >= 26) return vantora::kNotCsap;
  return vantora::csap_detail::match_rules_scalar(
      vantora::csap_detail::kRulesByLetter[letter], vantora::csap_detail::pack_tail(code.text[1], code.text[2]),
      vantora::csap_detail::kFourthClass[code.length >= 4 ? static_cast<unsigned char>(code.text[3]) : 0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  // Using <= keeps a trailing empty line: "a\n" splits into "a" and "", and empty input gives one
  // empty line. Every split therefore has at least one row.
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  arrow::StringBuilder diagnoses;
  arrow::StringBuilder texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const vantora::CsapGroupId group = vantora::classify_cid10(line);
    require(group <= vantora::kCsapGroupCount);
    // The fast classifier and the rule-by-rule path must agree on every line, whatever its bytes.
    require(group == rule_by_rule(line));
    (void)vantora::parse_cost_text(line);
    (void)vantora::parse_days_text(line);
    // Every fifth line stands for a null diagnosis.
    require((i % 5 == 4 ? diagnoses.AppendNull() : diagnoses.Append(line.data(), line.size())).ok());
    require(texts.Append(line.data(), line.size()).ok());
  }
  std::shared_ptr<arrow::Array> diagnosis_array, text_array;
  require(diagnoses.Finish(&diagnosis_array).ok());
  require(texts.Finish(&text_array).ok());
  // The same text column serves as both the cost and the length-of-stay column, so the enrichment
  // reads every line both ways.
  const auto batch = arrow::RecordBatch::Make(
      arrow::schema({arrow::field("main_diagnosis_icd10", arrow::utf8()), arrow::field("VAL_TOT", arrow::utf8()),
                     arrow::field("DIAS_PERM", arrow::utf8())}),
      diagnosis_array->length(), {diagnosis_array, text_array, text_array});

  const auto evaluation = vantora::evaluate_csap(*batch, 1);
  require(evaluation.ok());
  const auto enriched = vantora::enrich_csap(batch);
  require(enriched.ok());
  // The input columns carry arbitrary bytes, not UTF-8: check only the three new ones.
  for (int i = 3; i < 6; ++i) require((*enriched)->column(i)->ValidateFull().ok());
  // The cast assumes the fifth column, the second added one, holds unsigned 8-bit group ids.
  const auto& ids = static_cast<const arrow::UInt8Array&>(*(*enriched)->column(4));
  std::uint64_t csap_rows = 0;
  for (std::int64_t row = 0; row < ids.length(); ++row) {
    const vantora::CsapGroupId expected =
        diagnosis_array->IsNull(row) ? vantora::kNotCsap : vantora::classify_cid10(lines[row]);
    require(expected == (ids.IsNull(row) ? vantora::kNotCsap : ids.Value(row)));
    csap_rows += expected != vantora::kNotCsap;
  }
  // The rows found to have a group must add up to the evaluation's admission count.
  require(csap_rows == evaluation->csap_admissions);
  return 0;
}
