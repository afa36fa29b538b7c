/*
 * Tests IBGE municipality codes: the check digit of a six-digit code, and harmonisation of six- or
 * seven-digit input into the canonical seven-digit code. Harmonisation is checked through both the
 * Result form and the fixed-buffer form. Error texts are compared whole, after the validation
 * prefix.
 */
#include "core/domain/transforms/ibge.h"

#include <gtest/gtest.h>

#include <string>

namespace vantora {
namespace {

// display() puts this text before every validation detail in this file.
constexpr const char* kPrefix = "Erro de validação ou esquema: ";

TEST(IbgeDvTest, ComputesTheCheckDigit) {
  struct Case {
    std::string input;
    int dv;
  };
  // The input is trimmed of ASCII whitespace and of Unicode spaces, such as the no-break and
  // ideographic spaces, before the six digits are read.
  const Case cases[] = {
      {"355030", 8},         {"330455", 7},        {"000000", 0},
      {"110001", 5},         {" 355030\n", 8},     {"\xC2\xA0" "355030\xE3\x80\x80", 8},
      {"220191", 9},         {"520393", 9},        {"430587", 1},
  };
  for (const Case& c : cases) {
    Result<std::uint8_t> dv = calculate_ibge_dv(c.input);
    ASSERT_TRUE(dv.ok()) << c.input << ": " << dv.error().display();
    EXPECT_EQ(*dv, c.dv) << c.input;
  }
}

TEST(IbgeDvTest, RefusesBadInputWithTheExactText) {
  struct Case {
    std::string input;
    std::string detail;
  };
  // A length error quotes the input as passed, spaces included. A character error names only the
  // offending character.
  const Case cases[] = {
      {"3550308",
       "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '3550308'"},
      {"", "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: ''"},
      {" 35503 ",
       "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: ' 35503 '"},
      {"35A030", "Caractere inválido no código IBGE: 'A'"},
      // Fifth byte opens a two-byte character: the lead byte is shown as Latin-1.
      {"3550\xC3\xA3", "Caractere inválido no código IBGE: 'Ã'"},
  };
  for (const Case& c : cases) {
    Result<std::uint8_t> dv = calculate_ibge_dv(c.input);
    ASSERT_FALSE(dv.ok()) << c.input;
    EXPECT_EQ(dv.error().display(), kPrefix + c.detail);
  }
}

TEST(IbgeHarmonizeTest, ProducesTheCanonicalCode) {
  struct Case {
    std::string input;
    std::string code;
  };
  // Six digits get the computed digit appended. Seven digits are returned as they are when the
  // last one checks out or the code is one of the listed exceptions.
  const Case cases[] = {
      {"355030", "3550308"}, {"3550308", "3550308"}, {"\t3550308 ", "3550308"},
      // Official codes outside the check-digit rule, in both forms.
      {"220191", "2201919"}, {"2201919", "2201919"}, {"220198", "2201988"},
      {"220225", "2202251"}, {"261153", "2611533"}, {"311783", "3117836"},
      {"315213", "3152131"}, {"430587", "4305871"}, {"520396", "5203962"},
      {"5203939", "5203939"},
  };
  for (const Case& c : cases) {
    Result<std::string> code = harmonize_ibge_code(c.input);
    ASSERT_TRUE(code.ok()) << c.input << ": " << code.error().display();
    EXPECT_EQ(*code, c.code);
    // The buffer form writes exactly seven characters and no terminator, so the buffer is read
    // with an explicit length.
    char out[7];
    ASSERT_TRUE(harmonize_ibge_code_into(c.input, out));
    EXPECT_EQ(std::string(out, 7), c.code);
  }
}

TEST(IbgeHarmonizeTest, RefusesBadInputWithTheExactText) {
  struct Case {
    std::string input;
    std::string detail;
  };
  // Length is checked first: 6 or 7 bytes. The first six characters are then checked before the
  // seventh, so "3A5030X" reports 'A' rather than the seventh digit. The 7-byte "35503\xC3\xA3"
  // fails on its sixth byte.
  const Case cases[] = {
      {"3550307", "Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"},
      // The formula's digit for an irregular municipality is a mismatch like any other.
      {"2201911", "Código IBGE '2201911' possui DV inválido. Esperado: 9, encontrado: 1"},
      {"355030X", "7º dígito do código IBGE não é numérico"},
      {"35.5030", "Caractere inválido no código IBGE: '.'"},
      {"3A5030X", "Caractere inválido no código IBGE: 'A'"},
      {"35503", "Código IBGE possui tamanho inválido (5), esperado 6 ou 7 dígitos"},
      {"35503080", "Código IBGE possui tamanho inválido (8), esperado 6 ou 7 dígitos"},
      {"", "Código IBGE possui tamanho inválido (0), esperado 6 ou 7 dígitos"},
      // Five digits and a two-byte character straddling the sixth and seventh byte.
      {"35503\xC3\xA3", "Caractere inválido no código IBGE: 'Ã'"},
  };
  for (const Case& c : cases) {
    Result<std::string> code = harmonize_ibge_code(c.input);
    ASSERT_FALSE(code.ok()) << c.input;
    EXPECT_EQ(code.error().display(), kPrefix + c.detail);
    char out[7];
    // Every input refused by the Result form must also make the buffer form return false.
    EXPECT_FALSE(harmonize_ibge_code_into(c.input, out)) << c.input;
  }
}

}  // namespace
}  // namespace vantora
