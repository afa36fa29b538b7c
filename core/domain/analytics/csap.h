// Primary-care-sensitive conditions (CSAP): the Brazilian list of Portaria MS/SAS
// nº 221/2008, nineteen groups of CID-10 codes, and the classification built on it.
//
// The classification is pure, allocation-free and never fails: a code that does not
// normalise or matches no rule is simply not CSAP (group 0). It runs once per admission
// in the batch operations, so it works on a fixed 8-byte buffer and the list is written
// out as comparisons rather than looked up in a map.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// Characters two and three of a category packed big-endian, so that comparing the packed
// values orders them exactly as comparing the text byte by byte does.
constexpr std::uint16_t pair(const char (&s)[3]) noexcept {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[0]) << 8) | static_cast<unsigned char>(s[1]));
}

constexpr bool within(std::uint16_t tail, const char (&low)[3], const char (&high)[3]) noexcept {
  return tail >= pair(low) && tail <= pair(high);
}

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

// The group of a normalised code. The groups are disjoint, so dispatching on the first
// letter gives the same answer as trying groups 1 to 19 in order.
constexpr CsapGroupId classify_normalised_cid10(const NormalisedCid10& code) noexcept {
  using csap_detail::pair;
  using csap_detail::within;
  if (code.overlong || code.length < 3) return kNotCsap;
  const auto tail = static_cast<std::uint16_t>((static_cast<unsigned char>(code.text[1]) << 8) |
                                               static_cast<unsigned char>(code.text[2]));
  // Fourth character, or 0 for a three-character code: a subcategory rule never
  // matches a bare category.
  const char sub = code.length >= 4 ? code.text[3] : '\0';
  switch (code.text[0]) {
    case 'A':
      if (within(tail, "00", "09")) return 2;
      if (within(tail, "33", "37") || tail == pair("95")) return 1;
      // Tuberculosis: every A19 except A19.2 (unspecified acute miliary tuberculosis).
      if (tail == pair("19")) return sub == '2' ? kNotCsap : 1;
      if (tail == pair("17")) return sub == '0' ? 1 : kNotCsap;
      if (tail == pair("46")) return 16;
      if (within(tail, "50", "53")) return 19;
      return kNotCsap;
    case 'B':
      if (tail == pair("16") || tail == pair("05") || tail == pair("06") || tail == pair("26")) return 1;
      return kNotCsap;
    case 'D':
      return tail == pair("50") ? 3 : kNotCsap;
    case 'E':
      if (tail == pair("86")) return 2;
      if (within(tail, "40", "46") || within(tail, "50", "64")) return 4;
      if (within(tail, "10", "14")) return 13;
      return kNotCsap;
    case 'G':
      if (tail == pair("00")) return sub == '0' ? 1 : kNotCsap;
      if (tail == pair("45") || tail == pair("46")) return 12;
      if (tail == pair("40") || tail == pair("41")) return 14;
      return kNotCsap;
    case 'H':
      return tail == pair("66") ? 5 : kNotCsap;
    case 'I':
      if (tail == pair("10") || tail == pair("11")) return 9;
      if (tail == pair("20")) return 10;
      if (tail == pair("50")) return 11;
      if (within(tail, "63", "67") || tail == pair("69")) return 12;
      return kNotCsap;
    case 'J':
      if (within(tail, "00", "03") || tail == pair("06") || tail == pair("31")) return 5;
      if (tail == pair("13") || tail == pair("14")) return 6;
      if (tail == pair("15")) return (sub == '3' || sub == '4' || sub == '8' || sub == '9') ? 6 : kNotCsap;
      if (tail == pair("18")) return sub == '1' ? 6 : kNotCsap;
      if (tail == pair("45") || tail == pair("46")) return 7;
      if (tail == pair("20") || tail == pair("21") || within(tail, "40", "44") || tail == pair("47")) return 8;
      if (tail == pair("81")) return 11;
      return kNotCsap;
    case 'K':
      if (within(tail, "25", "28")) return 18;
      if (tail == pair("92")) return (sub == '0' || sub == '1' || sub == '2') ? 18 : kNotCsap;
      return kNotCsap;
    case 'L':
      return (within(tail, "01", "04") || tail == pair("08")) ? 16 : kNotCsap;
    case 'N':
      if (within(tail, "10", "12") || tail == pair("30") || tail == pair("34")) return 15;
      if (tail == pair("39")) return sub == '0' ? 15 : kNotCsap;
      if (within(tail, "70", "73") || tail == pair("75") || tail == pair("76")) return 17;
      return kNotCsap;
    case 'O':
      if (tail == pair("15") || tail == pair("23") || tail == pair("60")) return 19;
      if (tail == pair("20")) return sub == '0' ? 19 : kNotCsap;
      return kNotCsap;
    case 'P':
      return (tail == pair("35") && sub == '0') ? 19 : kNotCsap;
    default:
      return kNotCsap;
  }
}

// The CSAP group of a CID-10 code as written anywhere (j15.3, "J-153", " J15 3 ").
constexpr CsapGroupId classify_cid10(std::string_view cid) noexcept {
  return classify_normalised_cid10(normalise_cid10(cid));
}

constexpr bool is_csap(std::string_view cid) noexcept { return classify_cid10(cid) != kNotCsap; }

// Portuguese name of a group 1..19; empty for 0 or anything above 19.
std::string_view csap_group_name(CsapGroupId group) noexcept;

}  // namespace vantora
