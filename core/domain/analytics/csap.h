// Primary-care-sensitive conditions (CSAP): the Brazilian list of Portaria MS/SAS
// nº 221/2008, nineteen groups of CID-10 codes, and the classification built on it.
//
// The classification is pure, allocation-free and never fails: a code that does not
// normalise or matches no rule is simply not CSAP (group 0). It runs once per admission
// in the batch operations, so it works on a fixed 8-byte buffer and the list is compiled,
// when this header is, into comparison operands grouped by first letter: a code is
// compared with the bounds of its letter's rules, never looked up in a map.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantora {

// 1..19 are the groups of the list; 0 means "not a CSAP diagnosis".
using CsapGroupId = std::uint8_t;
inline constexpr CsapGroupId kNotCsap = 0;
inline constexpr CsapGroupId kCsapGroupCount = 19;

// A code reduced to ASCII capitals and digits, at most eight of them.
struct NormalisedCid10 {
  std::array<char, 8> text{};
  std::uint8_t length = 0;
  // A ninth letter or digit was seen: the code is too long to be a CID-10 code.
  bool overlong = false;

  constexpr std::string_view view() const noexcept { return {text.data(), length}; }
};

namespace csap_detail {

// Normalised form of every byte: digits and capitals kept, small letters raised,
// everything else (blanks, punctuation, any byte of a multi-byte character) dropped (0).
inline constexpr std::array<char, 256> kCidByte = [] {
  std::array<char, 256> table{};
  for (int b = '0'; b <= '9'; ++b) table[b] = static_cast<char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) table[b] = static_cast<char>(b);
  for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<char>(b - 'a' + 'A');
  return table;
}();

// What may follow a category, as a set of classes of the fourth normalised character:
// bit 0 "no fourth character", bits 1..10 the digits 0..9, bit 11 any letter.
using FourthSet = std::int16_t;
inline constexpr FourthSet kAnyFourth = 0x0FFF;

constexpr FourthSet fourth_digits(std::string_view digits) {
  FourthSet set = 0;
  for (char d : digits) set = static_cast<FourthSet>(set | (1 << (1 + d - '0')));
  return set;
}

inline constexpr std::array<FourthSet, 256> kFourthClass = [] {
  std::array<FourthSet, 256> table{};
  table[0] = 1;
  for (int d = 0; d <= 9; ++d) table['0' + d] = static_cast<FourthSet>(1 << (1 + d));
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = 1 << 11;
  return table;
}();

// Characters two and three of a category packed big-endian: comparing packed values
// orders categories exactly as comparing their text byte by byte does, and every
// normalised character is below 0x80, so the values fit a signed 16-bit lane.
constexpr std::int16_t pack_tail(char second, char third) noexcept {
  return static_cast<std::int16_t>((static_cast<unsigned char>(second) << 8) | static_cast<unsigned char>(third));
}

// One rule of the list: the categories `low`..`high` (three characters each, same
// first letter), restricted to the codes whose fourth character is in `fourth`.
struct Rule {
  const char* low;
  const char* high;
  FourthSet fourth;
  CsapGroupId group;
};

constexpr Rule category(const char* code, CsapGroupId group) { return {code, code, kAnyFourth, group}; }
constexpr Rule range(const char* low, const char* high, CsapGroupId group) { return {low, high, kAnyFourth, group}; }
// Subcategories of one category: its four-character codes ending in one of `digits`.
constexpr Rule subcategories(const char* code, std::string_view digits, CsapGroupId group) {
  return {code, code, fourth_digits(digits), group};
}

// The list, group by group.
inline constexpr Rule kRules[] = {
    // 1: vaccine-preventable diseases and sensitive conditions. Tuberculosis A19 except
    // A19.2 (unspecified acute miliary tuberculosis); meningitis G00.0; A17.0.
    range("A33", "A37", 1), category("A95", 1), category("B16", 1), range("B05", "B06", 1), category("B26", 1),
    {"A19", "A19", static_cast<FourthSet>(kAnyFourth & ~fourth_digits("2")), 1},
    subcategories("G00", "0", 1), subcategories("A17", "0", 1),
    // 2: infectious gastroenteritis and complications.
    range("A00", "A09", 2), category("E86", 2),
    // 3: anaemia.
    category("D50", 3),
    // 4: nutritional deficiencies.
    range("E40", "E46", 4), range("E50", "E64", 4),
    // 5: ear, nose and throat infections.
    category("H66", 5), range("J00", "J03", 5), category("J06", 5), category("J31", 5),
    // 6: bacterial pneumonias.
    range("J13", "J14", 6), subcategories("J15", "3489", 6), subcategories("J18", "1", 6),
    // 7: asthma.
    range("J45", "J46", 7),
    // 8: lung diseases.
    range("J20", "J21", 8), range("J40", "J44", 8), category("J47", 8),
    // 9: hypertension.
    range("I10", "I11", 9),
    // 10: angina.
    category("I20", 10),
    // 11: heart failure.
    category("I50", 11), category("J81", 11),
    // 12: cerebrovascular diseases.
    range("I63", "I67", 12), category("I69", 12), range("G45", "G46", 12),
    // 13: diabetes mellitus.
    range("E10", "E14", 13),
    // 14: epilepsies.
    range("G40", "G41", 14),
    // 15: urinary tract infection.
    range("N10", "N12", 15), category("N30", 15), category("N34", 15), subcategories("N39", "0", 15),
    // 16: skin and subcutaneous tissue infection.
    category("A46", 16), range("L01", "L04", 16), category("L08", 16),
    // 17: pelvic inflammatory disease.
    range("N70", "N73", 17), range("N75", "N76", 17),
    // 18: gastrointestinal ulcer.
    range("K25", "K28", 18), subcategories("K92", "012", 18),
    // 19: prenatal care and childbirth (syphilis included).
    category("O15", 19), category("O23", 19), category("O60", 19), range("A50", "A53", 19),
    subcategories("O20", "0", 19), subcategories("P35", "0", 19),
};

// The rules of one first letter as parallel arrays of comparison operands, so a code is
// tested against all of them at once. Unused slots hold an empty range (low > high).
inline constexpr int kSlots = 16;
struct alignas(16) LetterRules {
  std::int16_t low[kSlots];
  std::int16_t high[kSlots];
  FourthSet fourth[kSlots];
  std::int16_t group[kSlots];
};

inline constexpr std::array<LetterRules, 26> kRulesByLetter = [] {
  std::array<LetterRules, 26> letters{};
  std::array<int, 26> used{};
  for (LetterRules& l : letters) {
    for (int i = 0; i < kSlots; ++i) {
      l.low[i] = 1;
      l.high[i] = 0;
    }
  }
  for (const Rule& rule : kRules) {
    const int letter = rule.low[0] - 'A';
    if (rule.high[0] != rule.low[0] || letter < 0 || letter >= 26 || used[letter] == kSlots) continue;
    const int slot = used[letter]++;
    letters[letter].low[slot] = pack_tail(rule.low[1], rule.low[2]);
    letters[letter].high[slot] = pack_tail(rule.high[1], rule.high[2]);
    letters[letter].fourth[slot] = rule.fourth;
    letters[letter].group[slot] = rule.group;
  }
  return letters;
}();

// Every rule found its slot: one first letter per rule, at most kSlots rules per letter.
static_assert([] {
  int placed = 0;
  for (const LetterRules& letter : kRulesByLetter) {
    for (int i = 0; i < kSlots; ++i) placed += letter.group[i] != 0;
  }
  return placed == static_cast<int>(std::size(kRules));
}());

// The obviously-correct evaluation of one letter's rules, one comparison after another.
constexpr CsapGroupId match_rules_scalar(const LetterRules& rules, std::int16_t tail, FourthSet fourth) noexcept {
  for (int i = 0; i < kSlots; ++i) {
    if (tail >= rules.low[i] && tail <= rules.high[i] && (rules.fourth[i] & fourth) != 0) {
      return static_cast<CsapGroupId>(rules.group[i]);
    }
  }
  return kNotCsap;
}

#if defined(__SSE2__)
// The same comparisons, eight rules per instruction and without a branch: the groups are
// disjoint, so at most one lane keeps its group and a byte sum reads it out.
inline CsapGroupId match_rules_sse2(const LetterRules& rules, std::int16_t tail, FourthSet fourth) noexcept {
  const __m128i code = _mm_set1_epi16(tail);
  const __m128i fourth_class = _mm_set1_epi16(fourth);
  const __m128i zero = _mm_setzero_si128();
  __m128i found = zero;
  for (int half = 0; half < kSlots; half += 8) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(rules.low + half));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(rules.high + half));
    const __m128i allowed = _mm_load_si128(reinterpret_cast<const __m128i*>(rules.fourth + half));
    const __m128i group = _mm_load_si128(reinterpret_cast<const __m128i*>(rules.group + half));
    const __m128i miss = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(low, code), _mm_cmpgt_epi16(code, high)),
                                      _mm_cmpeq_epi16(_mm_and_si128(allowed, fourth_class), zero));
    found = _mm_or_si128(found, _mm_andnot_si128(miss, group));
  }
  const __m128i sums = _mm_sad_epu8(found, zero);
  return static_cast<CsapGroupId>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

}  // namespace csap_detail

// One pass over the bytes; stops at the ninth kept character.
constexpr NormalisedCid10 normalise_cid10(std::string_view raw) noexcept {
  NormalisedCid10 out;
  for (char c : raw) {
    const char kept = csap_detail::kCidByte[static_cast<unsigned char>(c)];
    if (kept == 0) continue;
    if (out.length == out.text.size()) {
      out.overlong = true;
      return out;
    }
    out.text[out.length++] = kept;
  }
  return out;
}

// The group of a normalised code. Only the rules of its first letter can match, and the
// groups are disjoint, so testing those rules at once answers as trying groups 1 to 19 in
// order would.
constexpr CsapGroupId classify_normalised_cid10(const NormalisedCid10& code) noexcept {
  if (code.overlong || code.length < 3) return kNotCsap;
  const unsigned letter = static_cast<unsigned char>(code.text[0]) - unsigned{'A'};
  if (letter >= 26) return kNotCsap;
  const csap_detail::LetterRules& rules = csap_detail::kRulesByLetter[letter];
  const std::int16_t tail = csap_detail::pack_tail(code.text[1], code.text[2]);
  // A subcategory rule never matches a bare category: "no fourth character" is a class of its own.
  const csap_detail::FourthSet fourth =
      csap_detail::kFourthClass[code.length >= 4 ? static_cast<unsigned char>(code.text[3]) : 0];
#if defined(__SSE2__)
  if (!std::is_constant_evaluated()) return csap_detail::match_rules_sse2(rules, tail, fourth);
#endif
  return csap_detail::match_rules_scalar(rules, tail, fourth);
}

// The CSAP group of a CID-10 code as written anywhere (j15.3, "J-153", " J15 3 ").
constexpr CsapGroupId classify_cid10(std::string_view cid) noexcept {
  return classify_normalised_cid10(normalise_cid10(cid));
}

constexpr bool is_csap(std::string_view cid) noexcept { return classify_cid10(cid) != kNotCsap; }

// Portuguese name of a group 1..19; empty for 0 or anything above 19.
std::string_view csap_group_name(CsapGroupId group) noexcept;

}  // namespace vantora
