/*
 * Checks the CID-10 classifier against the group list in several ways: how spellings are
 * normalised, fixed expectations per code, group names, and an exhaustive comparison with a slow
 * table-driven reference and with the rule-by-rule path. expect_groups checks classify_cid10 and
 * is_csap together for every case, so is_csap must be true exactly when the group is nonzero. The
 * reference scans groups in ascending order and returns the first match, so if two rules ever
 * matched one code, the lower group would win. The static_asserts require classification to work
 * in constant expressions.
 */
#include "core/domain/analytics/csap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {
namespace {

// These fail the build, not just a test, if classify_cid10 stops being usable at compile time; the
// second one shows that lower case and a dot still reach the A19.2 exception there.
static_assert(classify_cid10("I10") == 9);
static_assert(classify_cid10("a19.2") == kNotCsap);

struct Case {
  std::string_view cid;
  CsapGroupId group;
};

// The input is quoted in the failure message so that blank-padded and empty spellings stay
// visible.
void expect_groups(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(classify_cid10(c.cid), c.group) << "'" << c.cid << "'";
    EXPECT_EQ(is_csap(c.cid), c.group != kNotCsap) << "'" << c.cid << "'";
  }
}

// Only ASCII letters and digits survive, upper-cased, and at most eight of them. Codes under three
// kept characters, and overlong ones, are in no group. For example "I10ABCDE" keeps eight
// characters and is group 9, while "I10ABCDEF" keeps nine and gives 0. "J15.30000" keeps J1530000
// (eight) and is group 6, but one more zero makes it overlong.
TEST(CsapClassificationTest, NormalisationAndLength) {
  // The spellings differ only in case, separators, blanks or non-ASCII bytes, all of which
  // normalisation drops.
  for (std::string_view spelling : {"j15.3", "J-153", "  J15 3  ", "J\xC3\xA9" "15/3"}) {
    const NormalisedCid10 n = normalise_cid10(spelling);
    EXPECT_EQ(n.view(), "J153") << spelling;
    EXPECT_FALSE(n.overlong) << spelling;
  }
  EXPECT_TRUE(normalise_cid10("ABCDEFGHI").overlong);
  EXPECT_EQ(normalise_cid10("abcdefgh").view(), "ABCDEFGH");
  expect_groups({
      {"I10", 9},
      {"i10", 9},
      {"  I10  ", 9},
      {"\tI10\n", 9},
      {"I10.9", 9},
      {"i-1/0", 9},
      {"I1", 0},
      {"", 0},
      {"  .-/ ", 0},
      {"\xC3\x89I10", 9},          // É dropped byte by byte
      {"I\xE2\x80\x8B" "10", 9},   // a zero-width space inside
      {"I10ABCDE", 9},             // eight kept characters
      {"I10ABCDEF", 0},            // a ninth one
      {"I10.ABC.DEF", 0},
      {"I 1 0 A B C D E", 9},
      {"J15.30000", 6},
      {"J15.300000", 0},
  });
}

// J15, J18, G00, A17, K92, N39, O20 and P35 count only through listed subcategories, so the bare
// category gives 0. A19 works the other way: the whole category counts except A19.2, so "A19X" is
// still group 1. "P350XYZW" is eight characters whose first four are P350, so it is group 19.
TEST(CsapClassificationTest, SubcategoriesAndTheA19Exception) {
  expect_groups({
      {"J15", 0},   {"J15.3", 6}, {"j153", 6},   {"J15.4", 6}, {"J15.8", 6}, {"J15.9", 6},
      {"J15.0", 0}, {"J15.7", 0}, {"J18.1", 6},  {"J18.0", 0}, {"J18", 0},   {"A19", 1},
      {"A19.0", 1}, {"A19.9", 1}, {"A19.2", 0},  {"a192", 0},  {"A19X", 1},  {"G00.0", 1},
      {"G00.1", 0}, {"G00", 0},   {"A17.0", 1},  {"A17.1", 0}, {"A17", 0},   {"K92.0", 18},
      {"K92.1", 18}, {"K92.2", 18}, {"K92.3", 0}, {"K92", 0},  {"N39.0", 15}, {"N39.1", 0},
      {"N39", 0},   {"O20.0", 19}, {"O20.1", 0}, {"O20", 0},   {"P35.0", 19}, {"P35.1", 0},
      {"P35", 0},   {"P350XYZW", 19},
  });
}

// The first and last category of every rule, and the neighbours just outside each range.
TEST(CsapClassificationTest, GroupBoundaries) {
  // Ranges compare categories as text. "A0A" falls outside A00 to A09 because the character 'A'
  // sorts after '9'. "A53.9" sits at the high end of A51 to A53.
  expect_groups({
      {"A33", 1},  {"A37", 1},  {"A32", 0},  {"A38", 0},  {"A95", 1},  {"B05", 1},  {"B06", 1},
      {"B16", 1},  {"B26", 1},  {"B07", 0},  {"A00", 2},  {"A09", 2},  {"A0A", 0},  {"A10", 0},
      {"E86", 2},  {"D50", 3},  {"D51", 0},  {"E40", 4},  {"E46", 4},  {"E39", 0},  {"E47", 0},
      {"E50", 4},  {"E64", 4},  {"E65", 0},  {"H66", 5},  {"J00", 5},  {"J03", 5},  {"J04", 0},
      {"J06", 5},  {"J31", 5},  {"J13", 6},  {"J14", 6},  {"J45", 7},  {"J46", 7},  {"J20", 8},
      {"J21", 8},  {"J40", 8},  {"J44", 8},  {"J47", 8},  {"J48", 0},  {"I10", 9},  {"I11", 9},
      {"I12", 0},  {"I20", 10}, {"I21", 0},  {"I50", 11}, {"J81", 11}, {"I63", 12}, {"I67", 12},
      {"I68", 0},  {"I69", 12}, {"G45", 12}, {"G46", 12}, {"E10", 13}, {"E14", 13}, {"E15", 0},
      {"G40", 14}, {"G41", 14}, {"N10", 15}, {"N12", 15}, {"N13", 0},  {"N30", 15}, {"N34", 15},
      {"A46", 16}, {"L01", 16}, {"L04", 16}, {"L05", 0},  {"L08", 16}, {"N70", 17}, {"N73", 17},
      {"N74", 0},  {"N75", 17}, {"N76", 17}, {"K25", 18}, {"K28", 18}, {"K29", 0},  {"K24", 0},
      {"O15", 19}, {"O23", 19}, {"O60", 19}, {"A50", 19}, {"A51", 19}, {"A53.9", 19}, {"A54", 0},
      {"Z00", 0},  {"123", 0},  {"R69", 0},
  });
}

// Names exist for groups 1 to kCsapGroupCount; 0 and any id past the last group give an empty
// string rather than failing.
TEST(CsapClassificationTest, GroupNames) {
  EXPECT_EQ(csap_group_name(1), "Doenças preveníveis por imunização e condições sensíveis");
  EXPECT_EQ(csap_group_name(9), "Hipertensão");
  EXPECT_EQ(csap_group_name(18), "Úlcera gastrointestinal");
  EXPECT_EQ(csap_group_name(19), "Doenças relacionadas ao pré-natal e parto");
  EXPECT_EQ(csap_group_name(0), "");
  EXPECT_EQ(csap_group_name(20), "");
  for (CsapGroupId g = 1; g <= kCsapGroupCount; ++g) EXPECT_FALSE(csap_group_name(g).empty());
}

// A plain, table-driven reading of the list, written independently of the compiled one.
struct Rule {
  // Groups run from 1 to 19, and reference_classify scans them in that order.
  int group;
  std::string low;   // three characters: a category (or the low end of a range); four: a subcategory
  std::string high;  // the high end of a category range; empty for a single code
};

// This static local is built once, on the first call, and shared by every later call. Order inside
// a group does not matter, because any match returns that group.
const std::vector<Rule>& reference_rules() {
  static const std::vector<Rule> rules = {
      {1, "A33", ""}, {1, "A34", ""}, {1, "A35", ""}, {1, "A36", ""}, {1, "A37", ""}, {1, "A95", ""},
      {1, "B16", ""}, {1, "B05", ""}, {1, "B06", ""}, {1, "B26", ""}, {1, "A19", ""}, {1, "G000", ""},
      {1, "A170", ""},
      {2, "A00", "A09"}, {2, "E86", ""},
      {3, "D50", ""},
      {4, "E40", "E46"}, {4, "E50", "E64"},
      {5, "H66", ""}, {5, "J00", "J03"}, {5, "J06", ""}, {5, "J31", ""},
      {6, "J13", ""}, {6, "J14", ""}, {6, "J153", ""}, {6, "J154", ""}, {6, "J158", ""}, {6, "J159", ""},
      {6, "J181", ""},
      {7, "J45", ""}, {7, "J46", ""},
      {8, "J20", ""}, {8, "J21", ""}, {8, "J40", "J44"}, {8, "J47", ""},
      {9, "I10", ""}, {9, "I11", ""},
      {10, "I20", ""},
      {11, "I50", ""}, {11, "J81", ""},
      {12, "I63", "I67"}, {12, "I69", ""}, {12, "G45", ""}, {12, "G46", ""},
      {13, "E10", "E14"},
      {14, "G40", ""}, {14, "G41", ""},
      {15, "N10", "N12"}, {15, "N30", ""}, {15, "N34", ""}, {15, "N390", ""},
      {16, "A46", ""}, {16, "L01", "L04"}, {16, "L08", ""},
      {17, "N70", "N73"}, {17, "N75", ""}, {17, "N76", ""},
      {18, "K25", "K28"}, {18, "K920", ""}, {18, "K921", ""}, {18, "K922", ""},
      {19, "O15", ""}, {19, "O23", ""}, {19, "O60", ""}, {19, "A50", ""}, {19, "A51", "A53"},
      {19, "O200", ""}, {19, "P350", ""},
  };
  return rules;
}

// Rebuilds normalisation by hand. The check u < 0x80 keeps std::isalnum from accepting bytes above
// ASCII under any locale, so multi-byte characters are dropped byte by byte, as in the compiled
// classifier.
int reference_classify(std::string_view raw) {
  std::string code;
  for (char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) code += static_cast<char>(std::toupper(u));
  }
  // Three to eight kept characters is the accepted range, the same bounds as the short-code and
  // overlong cases checked above.
  if (code.size() < 3 || code.size() > 8) return 0;
  // Looping over groups first and rules second makes the lowest matching group win.
  for (int group = 1; group <= 19; ++group) {
    for (const Rule& rule : reference_rules()) {
      if (rule.group != group) continue;
      bool match = false;
      // A four-character rule compares only the first four kept characters, so "J1530000" matches
      // J153 whatever follows.
      if (rule.low.size() == 4) {
        match = code.size() >= 4 && code.compare(0, 4, rule.low) == 0;
      } else {
        // A three-character rule tests the category as a string range; with high empty, the range
        // is the single code low..low.
        const std::string category = code.substr(0, 3);
        const std::string& high = rule.high.empty() ? rule.low : rule.high;
        match = category >= rule.low && category <= high;
        // The A19 exception excludes only a fourth character '2'. Bare "A19" and "A19X" still
        // match.
        if (match && category == "A19") match = !(code.size() >= 4 && code[3] == '2');
      }
      if (match) return group;
    }
  }
  return 0;
}

// The rule-by-rule path, which compile-time classification takes; run-time calls may use
// the vector one.
int scalar_classify(std::string_view code) {
  // Indexes the per-letter rule list by the first character minus 'A', packs the second and third
  // characters, and classes the fourth; class index 0 stands for a code of three characters. The
  // loops below only pass codes that start with A to Z.
  const NormalisedCid10 n = normalise_cid10(code);
  return csap_detail::match_rules_scalar(csap_detail::kRulesByLetter[n.text[0] - 'A'],
                                         csap_detail::pack_tail(n.text[1], n.text[2]),
                                         csap_detail::kFourthClass[n.length >= 4 ? n.text[3] : 0]);
}

TEST(CsapClassificationTest, AgreesWithReferenceOnEveryShortCode) {
  // The second and third positions range over all 36 digits and upper-case letters.
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Every letter after a category reads the same; the ends of the alphabet stand for them.
  const std::string fourths = "0123456789AZ";
  std::size_t checked = 0;
  std::size_t disagreements = 0;
  std::string code(4, ' ');
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    code[0] = letter;
    for (char second : alphabet) {
      code[1] = second;
      for (char third : alphabet) {
        code[2] = third;
        // The loop makes fourths.size() + 1 = 13 passes. The last pass uses length 3, so the stale
        // code[3] lies outside the view and is never read.
        for (std::size_t fourth = 0; fourth <= fourths.size(); ++fourth) {
          const std::size_t length = fourth == fourths.size() ? 3 : 4;
          if (length == 4) code[3] = fourths[fourth];
          const std::string_view view(code.data(), length);
          ++checked;
          const int expected = reference_classify(view);
          // Every disagreement is counted, but only the first 20 are reported, so a broken rule
          // table does not flood the log.
          if ((classify_cid10(view) != expected || scalar_classify(view) != expected) && ++disagreements <= 20) {
            ADD_FAILURE() << view << ": compiled " << int(classify_cid10(view)) << ", one by one "
                          << int(scalar_classify(view)) << ", reference " << expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
  // 26 letters × 36 × 36 × 13 = 438,048 codes, which proves no loop was cut short.
  EXPECT_EQ(checked, 26u * 36 * 36 * 13);
}

// Decorated spellings of the digit codes (lower case, dot, blanks) classify like the plain ones.
TEST(CsapClassificationTest, DecoratedSpellingsAgreeWithReference) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Covers all 1000 three-digit tails for each letter, 26,000 codes in all.
    for (int number = 0; number < 1000; ++number) {
      // Adding 1000 and dropping the leading '1' zero-pads the number: 7 gives "1007", which
      // becomes "007".
      const std::string digits = std::to_string(1000 + number).substr(1);
      const std::string plain = std::string(1, letter) + digits;
      // For 'J' and 153, this builds " j15.3 ": a blank, the lower-case letter, two digits, a dot,
      // the last digit and a blank.
      const std::string decorated =
          std::string(" ") + char(std::tolower(letter)) + digits.substr(0, 2) + "." + digits.substr(2) + " ";
      ASSERT_EQ(classify_cid10(decorated), reference_classify(plain)) << decorated;
      const std::string category = plain.substr(0, 3);
      // The bare category is checked too, and for categories that count only through subcategories
      // it must give 0.
      ASSERT_EQ(classify_cid10(category), reference_classify(category)) << category;
    }
  }
}

}  // namespace
}  // namespace vantora
