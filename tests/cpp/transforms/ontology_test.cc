/*
 * Tests clinical code crosswalks between ICD-10, ICD-9, ICD-11 and SNOMED CT: the table sizes and
 * how lookup keys are normalised. It also tests the biological consistency check of a cause code
 * against sex and age, with its exact error texts and the order of its rules.
 */
#include "core/domain/transforms/ontology.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantora {
namespace {

using MapFn = std::optional<std::string> (*)(std::string_view);

// Each case carries its own map function, so one table drives all four lookups.
struct LookupCase {
  MapFn map;
  const char* code;
  std::optional<std::string> expected;
};

// The sizes are pinned, so any added or dropped row fails here.
TEST(ClinicalCodeMaps, RowCounts) {
  EXPECT_EQ(icd10_to_icd9_map().size(), 33u);
  EXPECT_EQ(icd10_to_icd11_map().size(), 27u);
  EXPECT_EQ(icd10_to_snomed_map().size(), 9u);
  EXPECT_EQ(icd9_to_icd10_map().size(), 32u);
}

TEST(ClinicalCodeMaps, Lookups) {
  // Keys are cut before lookup. An ICD-10 key keeps its first three characters after trimming and
  // upper-casing ("i10.9" → "I10"). An ICD-9 key keeps three, or four when it starts with E
  // ("E8190" → "E819", "4010" → "401"). Keys too short, or with an inner space, find nothing.
  const LookupCase cases[] = {
      // ICD-10 keys: trimmed, upper-cased, reduced to the category.
      {map_icd10_to_icd9, "I10", "401"},
      {map_icd10_to_icd9, "i10.9", "401"},
      {map_icd10_to_icd9, "  I10 \t", "401"},
      {map_icd10_to_icd9, "\u3000I10\u00A0", "401"},
      {map_icd10_to_icd9, "\u0131" "10", "401"},  // dotless i upper-cases to I
      {map_icd10_to_icd9, "I11", std::nullopt},    // in the ICD-11 map only
      {map_icd10_to_icd9, "", std::nullopt},
      {map_icd10_to_icd9, "I1", std::nullopt},
      {map_icd10_to_icd9, "I 10", std::nullopt},
      {map_icd10_to_icd9, "C50.9", "174"},
      {map_icd10_to_icd9, "X60", "E950"},
      {map_icd10_to_icd9, "E11", "250"},
      {map_icd10_to_icd11, "I64", "8B20"},
      {map_icd10_to_icd11, "A39", std::nullopt},
      {map_icd10_to_icd11, "e66", "5B81"},
      {map_icd10_to_snomed, "I64", "230690007"},
      {map_icd10_to_snomed, "A09", std::nullopt},
      {map_icd10_to_snomed, "c61.9", "254900004"},
      // ICD-9 keys: three digits, or E and three digits for the external causes.
      {map_icd9_to_icd10, "250", "E14"},
      {map_icd9_to_icd10, "250.01", "E14"},
      {map_icd9_to_icd10, "E819.0", "V89"},
      {map_icd9_to_icd10, "e810", "V89"},
      {map_icd9_to_icd10, "E81", std::nullopt},
      {map_icd9_to_icd10, "E8190", "V89"},
      {map_icd9_to_icd10, "4010", "I10"},
      {map_icd9_to_icd10, "009", "A09"},
      {map_icd9_to_icd10, "9", std::nullopt},
      // A multi-byte character straddling the cut matches nothing, and never crashes.
      {map_icd10_to_icd9, "I1\u00E9", std::nullopt},
      {map_icd9_to_icd10, "E81\u00E9", std::nullopt},
  };
  // The code is quoted in the message, so empty or space-padded keys stay visible.
  for (const LookupCase& c : cases) EXPECT_EQ(c.map(c.code), c.expected) << "code '" << c.code << "'";
}

struct ConsistencyCase {
  const char* code;
  const char* sex;
  std::uint16_t age;
  std::optional<std::string> error;  // display text, or none for a plausible pair
};

TEST(BiologicalConsistency, Rules) {
  const std::string prefix = "Erro de validação ou esquema: Inconsistência biológica: CID ";
  // Sex is read from "M", "m", " male " or "1" as male and from "F", "female" or "2" as female.
  // Any other value, such as "MASCULINO" or an empty one, skips the sex rules. Chapter O matches
  // in either case, but the category lists match only upper case. Perinatal P codes pass up to age
  // 1, and G30 or F03 fail below 15. Codes that are not a letter and two digits are never checked.
  const ConsistencyCase cases[] = {
      {"C61", "F", 60, prefix + "'C61' atribuído a indivíduo do sexo feminino"},
      {"C61", "M", 60, std::nullopt},
      {"O80", "1", 25, prefix + "'O80' atribuído a indivíduo do sexo masculino"},
      {"o80", "M", 25, prefix + "'o80' atribuído a indivíduo do sexo masculino"},  // chapter ignores case
      {"n70", "M", 25, std::nullopt},  // category lists do not
      {"N70", " male ", 25, prefix + "'N70' atribuído a indivíduo do sexo masculino"},
      {" C53.9 ", "m", 40, prefix + "' C53.9 ' atribuído a indivíduo do sexo masculino"},  // quoted as passed
      {"N40", "female", 70, prefix + "'N40' atribuído a indivíduo do sexo feminino"},
      {"N40", "2", 70, prefix + "'N40' atribuído a indivíduo do sexo feminino"},
      {"C61", "MASCULINO", 60, std::nullopt},  // unknown sex disables the sex rules
      {"C61", "", 60, std::nullopt},
      {"O80", "F", 25, std::nullopt},
      {"P07", "M", 1, std::nullopt},
      {"P07", "M", 2,
       "Erro de validação ou esquema: Inconsistência biológica: Causa perinatal CID 'P07' atribuída a "
       "indivíduo de 2 anos"},
      {"p22", "", 65535,
       "Erro de validação ou esquema: Inconsistência biológica: Causa perinatal CID 'p22' atribuída a "
       "indivíduo de 65535 anos"},
      {"G30", "F", 14,
       "Erro de validação ou esquema: Inconsistência biológica: Causa neurodegenerativa senil CID 'G30' "
       "atribuída a criança de 14 anos"},
      {"G30", "F", 15, std::nullopt},
      {"F03", "", 0,
       "Erro de validação ou esquema: Inconsistência biológica: Causa neurodegenerativa senil CID 'F03' "
       "atribuída a criança de 0 anos"},
      // The first failing rule is reported: sex before age.
      {"O80", "M", 10, prefix + "'O80' atribuído a indivíduo do sexo masculino"},
      // Codes that are not checked at all.
      {"O8", "M", 25, std::nullopt},
      {"AB1", "M", 99, std::nullopt},
      {"O8X", "M", 25, std::nullopt},
      {"080", "M", 25, std::nullopt},
      {"\u00D380", "M", 25, std::nullopt},
      {"", "", 0, std::nullopt},
  };
  for (const ConsistencyCase& c : cases) {
    const Status status = validate_biological_consistency(c.code, c.sex, c.age);
    if (!c.error) {
      // gtest evaluates a streamed message only when the expectation fails, so error() is reached
      // only for a failed status.
      EXPECT_TRUE(status.ok()) << c.code << " / " << c.sex << ": " << status.error().display();
    } else {
      ASSERT_FALSE(status.ok()) << c.code << " / " << c.sex;
      // Every refusal is a validation error, not a transform error.
      EXPECT_EQ(status.error().kind(), ErrorKind::kValidation);
      EXPECT_EQ(status.error().display(), *c.error);
    }
  }
}

}  // namespace
}  // namespace vantora
