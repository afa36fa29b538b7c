/*
 * Tests SIGTAP procedure codes. Exactly ten ASCII digits are read out of any surrounding text and
 * split into five numbers of 2, 2, 2, 3 and 1 digits. It also tests the dialysis and amputation
 * family checks built on that parse.
 */
#include "core/domain/transforms/sigtap.h"

#include <string>

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(SigtapCode, Parses) {
  struct Case {
    const char* code;
    SigtapCode expected;
  };
  // Only ASCII digits count, so the middle dot and the Arabic-Indic digit U+0663 are skipped.
  // "04·07٣040101" keeps 0407040101, which splits into {4, 7, 4, 10, 1}.
  const Case cases[] = {
      {"03.05.01.010-7", {3, 5, 1, 10, 7}},
      {"0407040080", {4, 7, 4, 8, 0}},
      {"SIGTAP 0305010107", {3, 5, 1, 10, 7}},
      {" 99 99 99 999 9 ", {99, 99, 99, 999, 9}},
      {"0000000000", {0, 0, 0, 0, 0}},
      {"04\u00B707\u0663040101", {4, 7, 4, 10, 1}},  // non-ASCII digits and symbols are skipped
  };
  for (const Case& c : cases) {
    const Result<SigtapCode> parsed = parse_sigtap_code(c.code);
    ASSERT_TRUE(parsed.ok()) << c.code << ": " << parsed.error().display();
    EXPECT_EQ(*parsed, c.expected) << c.code;
  }
}

TEST(SigtapCode, RefusesAnyOtherNumberOfDigits) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Below ten digits the message gives the count found. Past ten it only says there are more, as
  // when a date follows the code.
  const Case cases[] = {
      {"030501010", "Código SIGTAP '030501010' inválido: esperado 10 dígitos, encontrado 9"},
      {"03050101070", "Código SIGTAP '03050101070' inválido: mais de 10 dígitos encontrados"},
      {"", "Código SIGTAP '' inválido: esperado 10 dígitos, encontrado 0"},
      {" 03.05 ", "Código SIGTAP ' 03.05 ' inválido: esperado 10 dígitos, encontrado 4"},
      {"0305010107 em 2024-01-02", "Código SIGTAP '0305010107 em 2024-01-02' inválido: mais de 10 dígitos encontrados"},
  };
  for (const Case& c : cases) {
    const Result<SigtapCode> parsed = parse_sigtap_code(c.code);
    ASSERT_FALSE(parsed.ok()) << c.code;
    EXPECT_EQ(parsed.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(parsed.error().display(), std::string("Erro de validação ou esquema: ") + c.message);
  }
}

TEST(SigtapCode, ProcedureFamilies) {
  struct Case {
    const char* code;
    bool dialysis;
    bool amputation;
  };
  // The whole ten digits decide, check digit included, so 0305010123 and 0407040099 belong to no
  // family. Any code that fails to parse is false for both families.
  const Case cases[] = {
      {"03.05.01.010-7", true, false},
      {"0305010115", true, false},
      {"0305010123", false, false},
      {"030501010", false, false},
      {"03050101070", false, false},
      {"0305010107 01/2024", false, false},
      {"", false, false},
      {"0407040080", false, true},
      {"04.07.04.009-8", false, true},
      {"0407040101", false, true},
      {"04 07 04 011 0", false, true},
      {"0407040099", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_dialysis_procedure(c.code), c.dialysis) << c.code;
    EXPECT_EQ(is_amputation_procedure(c.code), c.amputation) << c.code;
  }
}

}  // namespace
}  // namespace vantora
