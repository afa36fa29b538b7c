/*
 * Tests the ATC medicine table: its row count, and lookups that turn a code into a Portuguese name
 * and an RxNorm identifier. Keys are trimmed of surrounding whitespace, including the Unicode line
 * separator, and upper-cased; after that, only a whole seven-character code finds a row.
 */
#include "core/domain/transforms/atc.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(AtcCodes, RowCount) { EXPECT_EQ(atc_map().size(), 12u); }

TEST(AtcCodes, Lookups) {
  struct Case {
    const char* code;
    std::optional<std::string> name;
    std::optional<std::string> rxcui;
  };
  // Every case feeds both lookups, so a code must yield a name and an RxCUI together or neither.
  const Case cases[] = {
      {"A10BA02", "Metformina", "6809"},
      {"a10ba02", "Metformina", "6809"},
      {" \tA10BA02\u2028", "Metformina", "6809"},
      {"B01AC06", "Ácido Acetilsalicílico", "1191"},
      {"C09CA01", "Losartana Potássica", "52175"},
      {"R03AC02", "Sulfato de Salbutamol", "435"},
      {"j01fa10", "Azitromicina", "18631"},
      // Only a whole seven-character code matches.
      {"A10B", std::nullopt, std::nullopt},
      {"A10BA03", std::nullopt, std::nullopt},
      {"A10BA021", std::nullopt, std::nullopt},
      {"A10 BA02", std::nullopt, std::nullopt},
      {"A10.BA02", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"\u00E110BA02", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_atc(c.code), c.name) << c.code;
    EXPECT_EQ(map_atc_to_rxnorm(c.code), c.rxcui) << c.code;
  }
}

}  // namespace
}  // namespace vantora
