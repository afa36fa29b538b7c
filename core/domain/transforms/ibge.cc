/*
 * Computes and checks the check digit (DV) of six-digit municipality codes. Each public function
 * first trims Unicode white space. It then runs check_digit over the first six bytes, which both
 * confirms they are ASCII digits and computes the digit. calculate_ibge_dv returns that digit.
 * harmonize_ibge_code appends it to a six-digit code or compares it with a seventh character.
 * harmonize_ibge_code_into does the same checks without allocating and reports only success or
 * failure.
 */
#include "core/domain/transforms/ibge.h"

#include <array>

#include "core/domain/unicode.h"

namespace vantora {

namespace {

// Official codes whose last digit does not follow the modulo-10 rule. Their six
// digits map to the published seven-digit code; the formula's digit is a mismatch.
struct IrregularCode {
  // The six digits read as one decimal number, the same form check_digit builds in `value`.
  std::uint32_t six_digits;
  std::uint8_t dv;
};
// Searched linearly after the sum is taken; a matching entry replaces the formula's digit
// outright.
constexpr std::array<IrregularCode, 9> kIrregularCodes = {{
    {220191, 9}, {220198, 8}, {220225, 1}, {261153, 3}, {311783, 6},
    {315213, 1}, {430587, 1}, {520396, 2}, {520393, 9},
}};

enum class DvOutcome : std::uint8_t { kOk, kInvalidCharacter };

struct DvResult {
  DvOutcome outcome;
  std::uint8_t dv;          // valid when outcome is kOk
  std::size_t bad_index;    // valid when outcome is kInvalidCharacter
};

// The check digit of the first six bytes of `digits` (at least six bytes long):
// weights 1,2,1,2,1,2, doubled products above 9 reduced by 9, then 10 - sum mod 10.
inline DvResult check_digit(const char* digits) noexcept {
  std::uint32_t sum = 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    // A byte below '0' gives a negative int, and converting it to uint32_t makes it huge, so the
    // single `> 9` test rejects bytes on both sides of the digit range.
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(digits[i]) - '0');
    if (digit > 9) return {DvOutcome::kInvalidCharacter, 0, i};
    value = value * 10 + digit;
    // The second, fourth and sixth digits are doubled. For example, 355030 gives 3 + 1 + 5 + 0 + 3
    // + 0 = 12, remainder 2, DV 8, so the code becomes 3550308.
    if (i % 2 == 1) {
      const std::uint32_t doubled = digit * 2;
      sum += doubled >= 10 ? doubled - 9 : doubled;
    } else {
      sum += digit;
    }
  }
  for (const IrregularCode& irregular : kIrregularCodes) {
    if (irregular.six_digits == value) return {DvOutcome::kOk, irregular.dv, 0};
  }
  const std::uint32_t remainder = sum % 10;
  // A remainder of 0 gives DV 0, not 10, so the digit always stays a single character.
  return {DvOutcome::kOk, static_cast<std::uint8_t>(remainder == 0 ? 0 : 10 - remainder), 0};
}

// The index points into the trimmed text that check_digit read. For a multi-byte UTF-8 character,
// only its first byte is shown.
CoreError invalid_character(std::string_view trimmed, std::size_t index) {
  return CoreError::validation("Caractere inválido no código IBGE: '" +
                               latin1_char(static_cast<unsigned char>(trimmed[index])) + "'");
}

CoreError invalid_length(std::size_t length) {
  return CoreError::validation("Código IBGE possui tamanho inválido (" + std::to_string(length) +
                               "), esperado 6 ou 7 dígitos");
}

}  // namespace

Result<std::uint8_t> calculate_ibge_dv(std::string_view code_6_digits) {
  const std::string_view trimmed = trim_unicode(code_6_digits);
  // The length counts bytes, and seven-digit input is rejected here, unlike in
  // harmonize_ibge_code. The message quotes the untrimmed input.
  if (trimmed.size() != 6) {
    return CoreError::validation(
        "Código IBGE deve conter exatamente 6 dígitos para cálculo de DV, recebido: '" +
        std::string(code_6_digits) + "'");
  }
  const DvResult result = check_digit(trimmed.data());
  if (result.outcome != DvOutcome::kOk) return invalid_character(trimmed, result.bad_index);
  return result.dv;
}

Result<std::string> harmonize_ibge_code(std::string_view raw_code) {
  const std::string_view trimmed = trim_unicode(raw_code);
  // The length check comes before check_digit, which guarantees it six readable bytes.
  if (trimmed.size() != 6 && trimmed.size() != 7) return invalid_length(trimmed.size());
  const DvResult result = check_digit(trimmed.data());
  if (result.outcome != DvOutcome::kOk) return invalid_character(trimmed, result.bad_index);
  const char expected = static_cast<char>('0' + result.dv);
  if (trimmed.size() == 6) {
    std::string code(trimmed);
    code.push_back(expected);
    return code;
  }
  const char found = trimmed[6];
  // check_digit never reads the seventh byte, so a non-digit there gets its own error before any
  // comparison of DV values.
  if (found < '0' || found > '9') {
    return CoreError::validation("7º dígito do código IBGE não é numérico");
  }
  if (found != expected) {
    return CoreError::validation("Código IBGE '" + std::string(trimmed) +
                                 "' possui DV inválido. Esperado: " + std::to_string(result.dv) +
                                 ", encontrado: " + std::string(1, found));
  }
  return std::string(trimmed);
}

// `out` receives seven bytes with no terminator, and it is written only after every check passes,
// so a false return leaves it untouched.
bool harmonize_ibge_code_into(std::string_view raw_code, char out[7]) noexcept {
  const std::string_view trimmed = trim_unicode(raw_code);
  if (trimmed.size() != 6 && trimmed.size() != 7) return false;
  const DvResult result = check_digit(trimmed.data());
  if (result.outcome != DvOutcome::kOk) return false;
  const char expected = static_cast<char>('0' + result.dv);
  // A non-digit seventh byte can never equal `expected`, so it fails here, as it does in
  // harmonize_ibge_code.
  if (trimmed.size() == 7 && trimmed[6] != expected) return false;
  for (std::size_t i = 0; i < 6; ++i) out[i] = trimmed[i];
  out[6] = expected;
  return true;
}

}  // namespace vantora
