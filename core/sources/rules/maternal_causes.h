// The underlying causes that make a death maternal, as category ranges (both ends
// included) of each revision of the ICD.
#pragma once

#include <string_view>

namespace vantora {

struct CategoryRange {
  std::string_view first;
  std::string_view last;
};

// ICD-10: pregnancy, childbirth and the puerperium (O00-O95, O98-O99), obstetric tetanus
// (A34) and puerperal mental disorders (F53). Late maternal deaths (O96, O97) are not
// maternal deaths.
inline constexpr CategoryRange kMaternalIcd10[] = {{"O00", "O95"}, {"O98", "O99"}, {"A34", "A34"}, {"F53", "F53"}};

// ICD-9: complications of pregnancy, childbirth and the puerperium (630-676).
inline constexpr CategoryRange kMaternalIcd9[] = {{"630", "676"}};

}  // namespace vantora
