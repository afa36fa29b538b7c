/*
 * Parses ten-digit SIGTAP procedure codes and tests them against two fixed procedure families.
 * Both paths go through extract_digits, which keeps the ASCII digits in order and stops at an
 * eleventh. parse_sigtap_code then splits the ten digits into fields by fixed positions using
 * number_at. in_family compares the ten digits as one string against the listed codes, so
 * separators in the input do not matter to either path.
 */
#include "core/domain/transforms/sigtap.h"

#include <algorithm>
#include <array>
#include <string>

namespace vantora {
namespace {

constexpr std::size_t kSigtapDigits = 10;
using Digits = std::array<char, kSigtapDigits>;

// Renal replacement therapy (terapia renal substitutiva).
constexpr std::array<std::string_view, 2> kDialysisCodes = {"0305010107", "0305010115"};
// Limb amputation.
constexpr std::array<std::string_view, 4> kAmputationCodes = {"0407040080", "0407040098", "0407040101",
                                                              "0407040110"};

std::string too_many_digits(std::string_view code) {
  return "Código SIGTAP '" + std::string(code) + "' inválido: mais de 10 dígitos encontrados";
}

std::string wrong_digit_count(std::string_view code, std::size_t found) {
  return "Código SIGTAP '" + std::string(code) + "' inválido: esperado 10 dígitos, encontrado " +
         std::to_string(found);
}

struct Extraction {
  Digits digits{};
  std::size_t count = 0;  // digits kept, at most ten
  bool overflow = false;  // an eleventh digit was met
};

// Dots, dashes, blanks, letters and any non-ASCII byte are all skipped; the bytes of a
// multi-byte UTF-8 character are never ASCII digits.
Extraction extract_digits(std::string_view code) {
  Extraction out;
  for (const char c : code) {
    if (c < '0' || c > '9') continue;
    // The eleventh digit is not stored: `count` stays at ten and the scan stops, since any further
    // digits could not change the outcome.
    if (out.count == kSigtapDigits) {
      out.overflow = true;
      break;
    }
    out.digits[out.count++] = c;
  }
  return out;
}

unsigned number_at(const Digits& digits, std::size_t first, std::size_t length) {
  unsigned value = 0;
  for (std::size_t i = first; i < first + length; ++i) value = value * 10 + static_cast<unsigned>(digits[i] - '0');
  return value;
}

template <std::size_t N>
bool in_family(std::string_view code, const std::array<std::string_view, N>& family) {
  const Extraction found = extract_digits(code);
  // Only a full set of ten digits is compared; a shorter set would compare its zero-initialised
  // tail bytes.
  if (found.overflow || found.count != kSigtapDigits) return false;
  const std::string_view digits(found.digits.data(), found.digits.size());
  return std::find(family.begin(), family.end(), digits) != family.end();
}

}  // namespace

Result<SigtapCode> parse_sigtap_code(std::string_view code) {
  const Extraction found = extract_digits(code);
  // Overflow is tested first, so a code with eleven or more digits gets the "more than 10" message
  // and not a count; after both tests exactly ten digits remain.
  if (found.overflow) return CoreError::validation(too_many_digits(code));
  if (found.count < kSigtapDigits) return CoreError::validation(wrong_digit_count(code, found.count));
  const Digits& d = found.digits;
  // Two digits are at most 99 and three at most 999, so each value fits its field type.
  return SigtapCode{
      .group = static_cast<std::uint8_t>(number_at(d, 0, 2)),
      .subgroup = static_cast<std::uint8_t>(number_at(d, 2, 2)),
      .organisation_form = static_cast<std::uint8_t>(number_at(d, 4, 2)),
      .sequential = static_cast<std::uint16_t>(number_at(d, 6, 3)),
      .check_digit = static_cast<std::uint8_t>(number_at(d, 9, 1)),
  };
}

bool is_dialysis_procedure(std::string_view code) { return in_family(code, kDialysisCodes); }

bool is_amputation_procedure(std::string_view code) { return in_family(code, kAmputationCodes); }

}  // namespace vantora
