/*
 * Checks validate_request on three fronts: the refusal detail for each kind of bad argument, the
 * canonical form of accepted values, and the average time per call. Refusal details are in
 * Portuguese and name the argument, the rejected value and the valid values. Every call uses the
 * shared kCurrentYear of 2026, which is why published ranges end at 2026 and 2027 is refused.
 */
#include "core/sources/archive/validation.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cpp/sources/archive_test_requests.h"

namespace vantora::archive {
namespace {

using testing::checked;
using testing::kCurrentYear;
using testing::make_request;
using testing::RequestValues;

// also_contains is searched anywhere in the detail; an empty string always matches, for rows where
// the prefix alone is enough.
struct RefusalCase {
  RequestValues request;
  // The start of the detail, then a part of the rest (the valid values).
  const char* starts_with;
  const char* also_contains;
};

// The rows cover an unknown source, a non-UF code, an empty code and a comma-joined list of UFs.
// They cover BR for groups with no national file, and years before an era, after the current year
// or negative. They cover a month for an annual system, months 0 and 13, and a month before its
// era begins (03/1994, 07/2005). They cover an unknown group or disease, a filter key the system
// does not accept, and a group given with conflicting values.
TEST(ArchiveValidation, EveryKindOfBadValueIsRefusedWithTheArgumentTheValueAndTheValidValues) {
  const RefusalCase cases[] = {
      {{"datasus.xyz", {}, {2020}}, "Argumento 'source' inválido: 'datasus.xyz' não tem acervo DATASUS declarado",
       "datasus.sih"},
      {{"datasus.sih", {"XX"}, {2020}, {1}}, "Argumento 'jurisdiction' inválido: 'XX' não é uma UF.",
       "Valores válidos: RO, AC, AM"},
      {{"datasus.sih", {""}, {2020}, {1}}, "Argumento 'jurisdiction' inválido: '' não é uma UF.", ", all"},
      {{"datasus.sih", {"AC,RR"}, {2020}, {1}}, "Argumento 'jurisdiction' inválido: 'AC,RR' reúne várias UFs",
       "['AC', 'RR']"},
      {{"datasus.sih", {"br"}, {2020}, {1}},
       "Argumento 'jurisdiction' inválido: 'br': o grupo RD de datasus.sih não tem arquivo nacional.", "DF, all"},
      {{"datasus.siasus", {"BR"}, {2020}, {1}}, "Argumento 'jurisdiction' inválido: 'BR': o grupo PA", "DF, all"},
      {{"datasus.sih", {"SP"}, {}}, "Argumento 'year' inválido: nenhum ano informado", "ao menos um ano"},
      {{"datasus.sih", {"SP"}, {1991}, {1}}, "Argumento 'year' inválido: 1991 fora do acervo do grupo RD de datasus.sih.",
       "Períodos publicados: 01/1992 a 12/2026"},
      {{"datasus.sih", {"SP"}, {2027}, {1}}, "Argumento 'year' inválido: 2027 fora do acervo", "01/1992 a 12/2026"},
      {{"datasus.sih", {"SP"}, {-5}, {1}}, "Argumento 'year' inválido: -5 fora do acervo", "01/1992"},
      {{"datasus.sim", {"SP"}, {1978}}, "Argumento 'year' inválido: 1978 fora do acervo do grupo DO de datasus.sim.",
       "Anos publicados: 1979 a 2026"},
      {{"datasus.sim", {}, {1995}, {}, "DOFET"}, "Argumento 'year' inválido: 1995 fora do acervo do grupo DOFET",
       "Anos publicados: 1996 a 2026"},
      {{"datasus.sinasc", {"SP"}, {1993}}, "Argumento 'year' inválido: 1993", "Anos publicados: 1994 a 2026"},
      {{"datasus.sinan", {}, {1999}}, "Argumento 'year' inválido: 1999 fora do acervo da doença DENG de datasus.sinan.",
       "2000 a 2026"},
      {{"datasus.sim", {"SP"}, {2020}, {3}}, "Argumento 'month' inválido: 3: datasus.sim é publicado por ano",
       "não informe o mês"},
      {{"datasus.sih", {"SP"}, {2020}, {13}}, "Argumento 'month' inválido: 13.", "Valores válidos: 1 a 12"},
      {{"datasus.sih", {"SP"}, {2020}, {0}}, "Argumento 'month' inválido: 0.", "1 a 12"},
      {{"datasus.siasus", {"SP"}, {1994}, {3}},
       "Argumento 'month' inválido: 03/1994 fora do acervo do grupo PA de datasus.siasus.",
       "Períodos publicados: 07/1994 a 12/2026"},
      {{"datasus.cnes", {"SP"}, {2005}, {7}}, "Argumento 'month' inválido: 07/2005", "08/2005 a 12/2026"},
      {{"datasus.sih", {"SP"}, {2020}, {1}, "XX"}, "Argumento 'group' inválido: 'XX' não é um grupo de datasus.sih.",
       "Valores válidos: RD (AIH Reduzida), RJ (AIH Rejeitada)"},
      {{"datasus.sinan", {}, {2020}, {}, "GRIP"}, "Argumento 'disease' inválido: 'GRIP' não é uma doença de datasus.sinan.",
       "DENG (Dengue)"},
      {{"datasus.sinan", {}, {2020}, {}, std::nullopt, {{"disease", "XXXX"}}}, "Argumento 'disease' inválido: 'XXXX'",
       "ZIKA (Zika vírus)"},
      {{"datasus.sih", {"SP"}, {2020}, {1}, std::nullopt, {{"foo", "1"}}},
       "Argumento 'extra_filters' inválido: chave 'foo' não é aceita por datasus.sih.", "Chaves aceitas: group"},
      // The older keys belong to their own systems only.
      {{"datasus.sih", {"SP"}, {2020}, {1}, std::nullopt, {{"type", "LT"}}}, "Argumento 'extra_filters' inválido: chave 'type'",
       "Chaves aceitas: group"},
      {{"datasus.cnes", {"SP"}, {2020}, {1}, std::nullopt, {{"sub_system", "PA"}}}, "Argumento 'extra_filters' inválido",
       "Chaves aceitas: group, type"},
      {{"datasus.siasus", {"SP"}, {2020}, {1}, "PA", {{"sub_system", "BI"}}},
       "Argumento 'group' inválido: valores diferentes para o mesmo argumento: 'PA' em group e 'BI' em "
       "extra_filters['sub_system']",
       ""},
      {{"datasus.sinan", {}, {2020}, {}, std::nullopt, {{"disease", "DENG"}, {"group", "ZIKA"}}},
       "Argumento 'disease' inválido: valores diferentes", "extra_filters['group']"},
  };
  // Each row must fail with a validation error whose detail starts with the expected text and
  // contains the second text somewhere.
  for (const RefusalCase& c : cases) {
    Result<CheckedRequest> result = validate_request(make_request(c.request), kCurrentYear);
    ASSERT_FALSE(result.ok()) << c.starts_with;
    EXPECT_EQ(result.error().kind(), ErrorKind::kValidation);
    const std::string& detail = result.error().detail();
    // rfind with position 0 can only match at index 0, so this checks a prefix.
    EXPECT_EQ(detail.rfind(c.starts_with, 0), 0u) << detail;
    EXPECT_NE(detail.find(c.also_contains), std::string::npos) << detail;
  }
}

// Units are upper-cased and deduplicated keeping first-seen order, so "sp", "Rj", "SP" becomes SP,
// RJ. Years and months are deduplicated the same way, and SIH defaults to the RD group. A monthly
// system with no month asked gets all 12.
TEST(ArchiveValidation, AcceptedValuesInCanonicalForm) {
  CheckedRequest request = checked({"datasus.sih", {"sp", "Rj", "SP"}, {2020, 2019, 2020}, {3, 1, 3}});
  EXPECT_EQ(request.group->code, "RD");
  EXPECT_EQ(request.file_ufs, (std::vector<std::string_view>{"SP", "RJ"}));
  EXPECT_EQ(request.years, (std::vector<std::uint16_t>{2020, 2019}));
  EXPECT_EQ(request.months, (std::vector<std::uint8_t>{3, 1}));

  request = checked({"datasus.siasus", {"SP"}, {2020}, {}, std::nullopt, {{"sub_system", "bi"}}});
  EXPECT_EQ(request.group->code, "BI");
  EXPECT_EQ(request.months.size(), 12u);

  // The same group under the argument and an older key is not a conflict.
  request = checked({"datasus.cnes", {"SP"}, {2020}, {1}, "lt", {{"type", "LT"}, {"group", "Lt"}}});
  // The group is given as "lt", type "LT" and group "Lt": the values differ only in case and are
  // accepted without conflict.
  EXPECT_EQ(request.group->code, "LT");

  request = checked({"datasus.sinan", {"sp"}, {2020}, {}, "zika"});
  EXPECT_EQ(request.group->code, "ZIKA");
  // A SINAN disease file is national, so SP moves to residence_ufs while the file unit becomes BR.
  EXPECT_EQ(request.file_ufs, (std::vector<std::string_view>{"BR"}));
  EXPECT_EQ(request.residence_ufs, (std::vector<std::string_view>{"SP"}));

  // A current year, and a year of a still-published era.
  request = checked({"datasus.sim", {"BR"}, {2026}});
  EXPECT_EQ(request.file_ufs, (std::vector<std::string_view>{"BR"}));
  request = checked({"datasus.sim", {"SP", "BR"}, {1979}});
  // For SIM both a unit and BR are kept as file units, in the order asked; 1979 is the first
  // published year and 2026 the current one.
  EXPECT_EQ(request.file_ufs, (std::vector<std::string_view>{"SP", "BR"}));
}

// Runs 2000 rounds of one accepted and one refused request. The mean is the elapsed steady-clock
// time divided by 4000 calls. The steady clock is not moved by wall-clock adjustments during the
// run.
TEST(ArchiveValidation, IsFastOnBothPaths) {
  const ArchiveRequest good = make_request({"datasus.siasus", {"SP", "RJ", "MG"}, {2019, 2020, 2021}, {1, 2, 3}, "PA"});
  const ArchiveRequest bad = make_request({"datasus.sinan", {"all"}, {2020}, {}, "NOPE"});
  constexpr int kRounds = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(validate_request(good, kCurrentYear).ok());
    ASSERT_FALSE(validate_request(bad, kCurrentYear).ok());
  }
  const auto per_call = (std::chrono::steady_clock::now() - start) / (2 * kRounds);
  // Well under a millisecond per call, with room for a loaded machine.
  EXPECT_LT(per_call, std::chrono::microseconds(100));
}

}  // namespace
}  // namespace vantora::archive
