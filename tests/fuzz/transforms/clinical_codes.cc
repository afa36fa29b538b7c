// Arbitrary bytes through the code maps, the plausibility check, the SIGTAP parser and
// the upper-casing they share: none may crash, and each keeps its own invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/domain/case_mapping.h"
#include "core/domain/transforms/atc.h"
#include "core/domain/transforms/ontology.h"
#include "core/domain/transforms/sigtap.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Upper-casing must be idempotent. A call with a limit must give a prefix of the full result at
  // least min(limit, length) bytes long; limit runs 0 to 8, e.g. size 20 gives 2.
  const std::string upper = vantora::to_upper_unicode(text);
  check(vantora::to_upper_unicode(upper) == upper);
  const std::size_t limit = size % 9;
  const std::string prefix = vantora::to_upper_unicode(text, limit);
  check(upper.compare(0, prefix.size(), prefix) == 0);
  check(prefix.size() >= std::min(limit, upper.size()));

  (void)vantora::map_icd10_to_icd9(text);
  (void)vantora::map_icd10_to_icd11(text);
  (void)vantora::map_icd10_to_snomed(text);
  (void)vantora::map_icd9_to_icd10(text);
  (void)vantora::lookup_atc(text);
  (void)vantora::map_atc_to_rxnorm(text);

  const std::size_t half = size / 2;
  // Multiplying by 257 and truncating to 16 bits spreads ages over the whole range, e.g. size 300
  // gives 77100, which wraps to 11564.
  const auto age = static_cast<std::uint16_t>(size * 257);
  const vantora::Status plausible =
      vantora::validate_biological_consistency(text.substr(0, half), text.substr(half), age);
  // A rejected pair may fail only with a validation error, never any other kind.
  check(plausible.ok() || plausible.error().kind() == vantora::ErrorKind::kValidation);

  std::size_t digits = 0;
  for (const char c : text) digits += (c >= '0' && c <= '9');
  const auto parsed = vantora::parse_sigtap_code(text);
  // Parsing must succeed exactly when the input holds ten ASCII digits in total.
  check(parsed.ok() == (digits == 10));
  if (parsed.ok()) {
    check(parsed->group <= 99 && parsed->subgroup <= 99 && parsed->organisation_form <= 99);
    check(parsed->sequential <= 999 && parsed->check_digit <= 9);
  }
  // A code recognised as dialysis or amputation must also parse.
  if (vantora::is_dialysis_procedure(text) || vantora::is_amputation_procedure(text)) check(parsed.ok());
  return 0;
}
