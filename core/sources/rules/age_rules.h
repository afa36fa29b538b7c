// Ages as DATASUS codes them: a unit (minutes, hours, days, months, years, a hundred years
// and more) and an amount, in one field (SIM's three characters, SINAN's four digits) or in
// two (SIH and SIA: a unit field beside the amount). Each code gives whole years and, for
// ages under one year, days.
#pragma once

#include <string>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Which part of a decoded age a column holds.
enum class AgePart : bool {
  // Whole years (0 under one year); unsigned 16-bit.
  kYears,
  // Whole days, only for ages under one year (null otherwise); unsigned 16-bit. A month
  // counts as 30.4375 days, the mean month of the Gregorian calendar, rounded down: the
  // code does not say which months they were, and the mean keeps 11 months under a year.
  kDays,
};

// Unsigned 16-bit, nullable: an age in years from the DATASUS three-character age code,
// a unit digit then a two-digit amount (4: years; 5: a hundred years plus the amount;
// other units, minutes to months, count as 0 years). Null unless the trimmed text is
// exactly three bytes; an amount that is not a number counts as 0.
ColumnRule age_code_years(std::string field);
// Unsigned 16-bit, nullable: the days of a three-character age code under one year (unit
// 0 minutes, 1 hours, 2 days, 3 months); null for other units, other lengths or amounts
// that are not numbers.
ColumnRule age_code_days(std::string field);
// Unsigned 16-bit, nullable: the part of a four-digit age code (SINAN's NU_IDADE_N: unit
// 1 hours, 2 days, 3 months, 4 years, then a three-digit amount, e.g. 4041 is 41 years);
// null for any other number.
ColumnRule four_digit_age(std::string field, AgePart part);
// Unsigned 16-bit, nullable: the part of the age whose unit is in `unit_field` (one
// character: 2 days, 3 months, 4 years, 5 a hundred years plus the amount) and whose amount
// is the unsigned reading of `amount_field`; null for any other unit.
ColumnRule unit_and_amount_age(std::string unit_field, std::string amount_field, AgePart part);

// Text, nullable: the five-year band ("0-4" ... "80+", core/domain/age_bands) of the age
// in whole years that `years` builds (one of the rules above with AgePart::kYears); null
// where the age is null.
ColumnRule age_band_of(ColumnRule years);
// Text, nullable: the five-year band of a population table's FXETARIA code in `field`
// (text, or a number read as its four zero-padded digits); null for a code the table of
// codes lacks (9999, age not stated, among them) and where the field is empty or absent.
ColumnRule population_age_band(std::string field);

}  // namespace vantora
