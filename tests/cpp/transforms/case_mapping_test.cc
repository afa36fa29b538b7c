#include "core/domain/case_mapping.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vantora {
namespace {

std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
  return out;
}

TEST(UpperCase, Examples) {
  struct Case {
    const char* text;
    const char* upper;
  };
  const Case cases[] = {
      {"", ""},
      {"a10ba02 x", "A10BA02 X"},
      {"não", "NÃO"},                      // Latin-1
      {"ıſ", "IS"},                        // dotless i and long s become ASCII
      {"straße", "STRASSE"},               // one character becomes two
      {"ﬁﬂ", "FIFL"},                      // ligatures
      {"ŉ", "ʼN"},                         // expansion into a non-ASCII character
      {"ǆǅǄ", "ǄǄǄ"},                      // title case takes the upper form
      {"σς ΐ", "ΣΣ \u0399\u0308\u0301"},                   // Greek, final sigma included
      {"жёѣ", "ЖЁѢ"},                      // Cyrillic
      {"ｶａ", "ｶＡ"},                       // fullwidth forms
      {"𐐨", "𐐀"},                         // Deseret, outside the BMP
      {"ÄÖÜ", "ÄÖÜ"},                      // already upper case
      {"a\xC3(b\xFF\xED\xA0\x80", "A\xC3(B\xFF\xED\xA0\x80"},  // malformed bytes pass through
  };
  for (const Case& c : cases) EXPECT_EQ(to_upper_unicode(c.text), c.upper) << c.text;
}

TEST(UpperCase, StopsOnceTheLimitIsReached) {
  EXPECT_EQ(to_upper_unicode("abcdef", 4), "ABCD");
  EXPECT_EQ(to_upper_unicode("abc", 4), "ABC");
  // A character is never cut: the expansion that crosses the limit is kept whole.
  EXPECT_EQ(to_upper_unicode("abcßd", 4), "ABCSS");
  EXPECT_EQ(to_upper_unicode("abcé", 4), "ABCÉ");
}

// Every Unicode scalar value upper-cased on its own, digested with 64-bit FNV-1a. The
// expected digest is that of Python 3.11's str.upper (Unicode 14.0) over the same
// sequence, so any wrong, missing or extra mapping changes it.
TEST(UpperCase, AgreesWithTheUnicodeDatabaseOnEveryCodePoint) {
  std::uint64_t digest = 0xcbf29ce484222325ULL;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    for (const char byte : to_upper_unicode(utf8_of(cp))) {
      digest = (digest ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
    }
  }
  EXPECT_EQ(digest, 0xf1a6102c65729830ULL);
}

}  // namespace
}  // namespace vantora
