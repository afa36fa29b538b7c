/*
 * Checks the column rules that turn raw DATASUS fields into canonical columns. Each rule is built
 * from a field name and, where it takes one, a default, prefix or date pattern. It is then run on
 * a RawTable wrapping an Arrow record batch and compared with an expected array. Cases feed the
 * field as text, as numbers, under another name or of another type, so the fallbacks for absent or
 * unreadable fields are pinned alongside the conversions. Later tests cover the first-of rules,
 * whether an unchanged text column shares the raw buffer, whether memoised municipality and date
 * rules give each row its own value, and the text-date parsers against std::chrono.
 */
#include "core/sources/column_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

#include <arrow/builder.h>

#include "core/domain/transforms/ibge.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::raw_table;
using testing::RawColumn;

// One case of a single-field rule: the label SCOPED_TRACE shows on failure, the one raw column the
// table is made of, and the expected output as JSON read with the rule's output type.
struct HelperCase {
  std::string label;
  RawColumn raw;  // the field the helper reads (or a decoy under another name / type)
  std::string expected;  // JSON of the canonical column
};

// Builds a one-column table per case, runs the rule and compares. The expected JSON is parsed with
// the type given here, so a rule returning another Arrow type fails Equals even when the values
// agree. An ASSERT failure returns from this helper and skips the remaining cases of that call,
// while the calling test goes on.
void expect_rule(const ColumnRule& rule, const std::shared_ptr<arrow::DataType>& type,
                 const std::vector<HelperCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = raw_table({c.raw});
    auto built = rule(RawTable(*table));
    ASSERT_TRUE(built.ok()) << built.status().ToString();
    auto expected = array_of(type, c.expected);
    EXPECT_TRUE((*built)->Equals(*expected)) << "got " << (*built)->ToString();
  }
}

// Shared by the single-field tests below; each case's JSON is parsed against these types.
const auto kText = arrow::utf8();
const auto kInt = arrow::int64();

TEST(TextOrDefault, TrimsAndSubstitutesNullsAndAbsentFields) {
  expect_rule(text_or_default("DIAG_PRINC", "Z00"), kText,
              {{"trimmed, null, blank", {"DIAG_PRINC", kText, R"([" J18 ", null, "  ", "A09\u00a0"])"},
                R"(["J18", "Z00", "", "A09"])"},
               {"absent", {"OUTRO", kText, R"(["J18", "J18"])"}, R"(["Z00", "Z00"])"},
               {"not a text column", {"DIAG_PRINC", kInt, "[18, null]"}, R"(["Z00", "Z00"])"}});
}

TEST(OptionalText, EmptyNullAndAbsentAreNull) {
  // Unlike text_or_default, empty or all-blank text becomes null here, and an absent field gives
  // one null per row.
  expect_rule(optional_text("DIAG_SECUN"), kText,
              {{"values", {"DIAG_SECUN", kText, R"(["  I10", "", "   ", null])"}, R"(["I10", null, null, null])"},
               {"absent", {"OUTRO", kText, R"(["I10"])"}, "[null]"}});
}

TEST(RecordIdOrGenerated, BlankRowsGetTheirRowNumber) {
  // A null or blank row gets the prefix, an underscore and its zero-based row number, so the null
  // at row 1 gives "AIH_1". Kept values are trimmed, so " 42 " becomes "42". A numeric N_AIH
  // column is treated as absent and gives "AIH_0", "AIH_1".
  expect_rule(record_id_or_generated("N_AIH", "AIH"), kText,
              {{"mixed", {"N_AIH", kText, R"(["1222100001", null, "  ", " 42 "])"},
                R"(["1222100001", "AIH_1", "AIH_2", "42"])"},
               {"absent", {"OUTRO", kText, R"(["a", "b", "c"])"}, R"(["AIH_0", "AIH_1", "AIH_2"])"},
               {"numeric column counts as absent", {"N_AIH", kInt, "[7, 8]"}, R"(["AIH_0", "AIH_1"])"}});
}

TEST(MunicipalityCode, HarmonisesOrFallsBackToZeros) {
  // A six-digit code gains its check digit, so "355030" becomes "3550308". A seven-digit code is
  // kept only when that digit matches, so "3550307" gives zeros. Padding is trimmed. Blank, short,
  // non-digit, null, absent and numeric fields all give "0000000".
  expect_rule(municipality_code("MUNIC_RES"), kText,
              {{"six, seven, padded, wrong DV, blank, letters, null",
                {"MUNIC_RES", kText, R"(["355030", "3550308", " 120040 ", "3550307", "", "35A030", null, "35503"])"},
                R"(["3550308", "3550308", "1200401", "0000000", "0000000", "0000000", "0000000", "0000000"])"},
               {"absent", {"OUTRO", kText, R"(["355030"])"}, R"(["0000000"])"},
               {"numeric column", {"MUNIC_RES", kInt, "[355030]"}, R"(["0000000"])"}});
}

TEST(DateOrEpoch, DbfDatesAndDeclaredTextDates) {
  const auto kDate = arrow::date32();
  // With no text pattern declared, only a date32 column is read. Null rows become day 0 and other
  // values, -1 included, pass unchanged. A text column gives 0 on every row.
  expect_rule(date_or_epoch("DT_INTER"), kDate,
              {{"date column", {"DT_INTER", kDate, "[19372, null, -1]"}, "[19372, 0, -1]"},
               {"text without a declared pattern", {"DT_INTER", kText, R"(["20240115"])"}, "[0]"},
               {"absent", {"OUTRO", kDate, "[19372]"}, "[0]"}});
  // Under kYearMonthDay, text is trimmed and read as YYYYMMDD into days since 1970-01-01:
  // "20240115" is 19737 and the leap day "20000229" is 11016. 30 February, seven digits, a letter
  // O, all zeros, blank and null give 0. Since "19691231" gives -1, a 0 is not proof of an
  // unreadable value. A date32 column is still read as it stands.
  expect_rule(date_or_epoch("DT_INTER", TextDate::kYearMonthDay), kDate,
              {{"text YYYYMMDD",
                {"DT_INTER", kText,
                 R"(["20240115", " 20240115 ", "20240230", "2024011", "", null, "2024O115", "00000000", "20000229", "19691231"])"},
                "[19737, 19737, 0, 0, 0, 0, 0, 0, 11016, -1]"},
               {"date column still read", {"DT_INTER", kDate, "[19372]"}, "[19372]"}});
}

// The unsigned reading behind u16_or_zero, optional_u16, optional_u8 and u32_or_one.
TEST(UnsignedReading, AcceptedColumnsAndTexts) {
  const std::string field = "DIAS_PERM";
  // optional_u16 gives null outside 0..65535. Examples are 70000, -1 and 4294967296 from int64, -5
  // from int32 and 65536 from uint32. Text is trimmed and may carry one leading plus. A decimal
  // point, an exponent, a bare or doubled sign and empty text give null. A float column is not
  // read, not even 12.0.
  expect_rule(optional_u16(field), arrow::uint16(),
              {{"int64", {field, kInt, "[12, 70000, -1, null, 65535, 4294967296]"}, "[12, null, null, null, 65535, null]"},
               {"int32", {field, arrow::int32(), "[5, -5]"}, "[5, null]"},
               {"uint8/16/32", {field, arrow::uint32(), "[7, 65536]"}, "[7, null]"},
               {"text", {field, kText, R"(["12", " +12 ", "-5", "12.0", "1e3", "", "++1", "+", null])"},
                "[12, 12, null, null, null, null, null, null, null]"},
               {"float column is not read", {field, arrow::float64(), "[12.0]"}, "[null]"},
               {"absent", {"OUTRO", kInt, "[12]"}, "[null]"}});
  // The same reading, with every null the optional rule would give turned into 0.
  expect_rule(u16_or_zero(field), arrow::uint16(),
              {{"out of range and absent values are zero", {field, kInt, "[70000, -1, null, 3]"}, "[0, 0, 0, 3]"},
               {"text", {field, kText, R"(["12"])"}, "[12]"}});
  // The same reading capped at 255, so 256 and 300 are null while 0 stays a value.
  expect_rule(optional_u8(field), arrow::uint8(),
              {{"below 256", {field, kInt, "[255, 256, 300, 0]"}, "[255, null, null, 0]"}});
  // Capped at 4294967295. Out-of-range, null and absent values become 1, while a real 0 stays 0.
  // The decimal comma makes "12,5" unreadable rather than 12, so it also gives 1.
  expect_rule(u32_or_one(field), arrow::uint32(),
              {{"values", {field, kInt, "[4294967295, 4294967296, null, 0]"}, "[4294967295, 1, 1, 0]"},
               {"text with a decimal comma", {field, kText, R"(["12", "12,5"])"}, "[12, 1]"},
               {"absent", {"OUTRO", kInt, "[5]"}, "[1]"}});
}

TEST(FloatReading, AcceptedColumnsAndTexts) {
  const std::string field = "VAL_TOT";
  // Float64 columns are read, float32 widened and int64 converted. Text is trimmed and takes a
  // sign, a decimal point and an exponent, so "2.5e1" is 25. A decimal comma, two points, letters,
  // empty text, null rows, a boolean column and an absent field all give 0.
  expect_rule(f64_or_zero(field), arrow::float64(),
              {{"float64", {field, arrow::float64(), "[1234.56, null]"}, "[1234.56, 0.0]"},
               {"float32 widened", {field, arrow::float32(), "[1.5]"}, "[1.5]"},
               {"int64 converted", {field, kInt, "[-7]"}, "[-7.0]"},
               {"text", {field, kText, R"([" 3.14 ", "3,14", "2.5e1", "+1", "-0.5", "", "abc", "1.2.3"])"},
                "[3.14, 0.0, 25.0, 1.0, -0.5, 0.0, 0.0, 0.0]"},
               {"boolean column is not read", {field, arrow::boolean(), "[true]"}, "[0.0]"},
               {"absent", {"OUTRO", arrow::float64(), "[1.0]"}, "[0.0]"}});
}

TEST(BooleanReading, WordsAndLogicalColumns) {
  // Expected result of BooleanReading::at for each row, std::nullopt where the reading gives no
  // value.
  struct Case {
    RawColumn raw;
    std::vector<std::optional<bool>> expected;
  };
  // Words are trimmed (" s " is true) and read regardless of case, with "NÃO", "não" and "nao" all
  // false. "2" and "SIMM" are no word and give no value. A boolean column is read as is and an
  // int64 column gives no value. "G" is not the field "F", so it counts as absent.
  const std::vector<Case> cases = {
      {{"F", kText, R"(["1", "S", "t", "sim", "True", "0", "f", "N", "nao", "NÃO", "não", "FALSE", "2", "SIMM", null, " s "])"},
       {true, true, true, true, true, false, false, false, false, false, false, false, std::nullopt, std::nullopt,
        std::nullopt, true}},
      {{"F", arrow::boolean(), "[true, false, null]"}, {true, false, std::nullopt}},
      {{"F", kInt, "[1]"}, {std::nullopt}},
      {{"G", arrow::boolean(), "[true]"}, {std::nullopt}},
  };
  for (const auto& c : cases) {
    auto table = raw_table({c.raw});
    // The reading is built once per table and then queried row by row, unlike the ColumnRule tests
    // that build a whole column.
    BooleanReading reading(RawTable(*table), "F");
    for (std::size_t row = 0; row < c.expected.size(); ++row) {
      EXPECT_EQ(reading.at(static_cast<std::int64_t>(row)), c.expected[row]) << c.raw.values << " row " << row;
    }
  }
}

TEST(SexCode, OneCharacterCodes) {
  // After trimming, only "1" or "M" give M and "2" or "F" give F. Lowercase "m", "0", "12", empty
  // text, null and an absent field all give "U".
  expect_rule(sex_code("SEXO"), kText,
              {{"codes", {"SEXO", kText, R"(["1", "M", " 2 ", "F", "m", "0", "12", "", null])"},
                R"(["M", "M", "F", "F", "U", "U", "U", "U", "U"])"},
               {"absent", {"OUTRO", kText, R"(["1"])"}, R"(["U"])"}});
}

TEST(RaceName, OneCharacterCodesOfRacacor) {
  // race_name takes no field name and always reads RACACOR. Trimmed codes 1 to 5 give names; "6",
  // "44" and null give null. A field named RACA is not read.
  expect_rule(race_name(), kText,
              {{"codes", {"RACACOR", kText, R"(["1", "2", "3", "4", " 5", "6", "44", null])"},
                R"(["Branca", "Preta", "Amarela", "Parda", "Indígena", null, null, null])"},
               {"absent", {"RACA", kText, R"(["1"])"}, "[null]"}});
}

TEST(EqualsOne, TextAndNumericOne) {
  const auto kBool = arrow::boolean();
  // Trimmed text "1" and integer 1 are true. "11", "0", "S", null, a float 1.0 and an absent field
  // are false, so nulls come out false rather than null.
  expect_rule(equals_one("MORTE"), kBool,
              {{"text", {"MORTE", kText, R"(["1", " 1 ", "0", "S", "11", null])"},
                "[true, true, false, false, false, false]"},
               {"numeric N1", {"MORTE", kInt, "[1, 0, null, 11]"}, "[true, false, false, false]"},
               {"float column", {"MORTE", arrow::float64(), "[1.0]"}, "[false]"},
               {"absent", {"OUTRO", kText, R"(["1"])"}, "[false]"}});
}

TEST(Constants, OneValuePerRow) {
  // Constant rules ignore the fields and give one value per row, so the length follows the OUTRO
  // column: two rows here.
  expect_rule(constant_text("BRA"), kText, {{"text", {"OUTRO", kText, R"(["a", "b"])"}, R"(["BRA", "BRA"])"}});
  expect_rule(constant_bool(false), arrow::boolean(), {{"bool", {"OUTRO", kText, R"(["a", "b"])"}, "[false, false]"}});
  // all_null keeps the requested uint64 type and leaves every row null.
  expect_rule(all_null(arrow::uint64()), arrow::uint64(), {{"null", {"OUTRO", kText, R"(["a"])"}, "[null]"}});
}

}  // namespace
}  // namespace vantora

namespace vantora {
namespace {

// First-of helpers: the first field holding a value in the row wins.
TEST(FirstOfHelpers, EarlierFieldsWinRowByRow) {
  using testing::raw_table;
  const auto kText = arrow::utf8();
  // Row 0 holds only the second field of each pair and row 1 holds both, where the first must win.
  // Row 2 holds neither, or an invalid first value. Row 3 holds nulls and an empty text.
  auto table = raw_table({{"NOMEFANT", kText, R"([null, "HOSP A", null, null])"},
                          {"RAZAOSOC", kText, R"(["HOSPITAL X", "RAZAO", null, ""])"},
                          {"MUN_RESID", kText, R"([null, "3550308", "3550307", null])"},
                          {"CODMUNRES", kText, R"(["330455", "120005", "120005", null])"},
                          {"DT_VACINA", arrow::date32(), "[null, 19372, null, null]"},
                          {"DATA_APLIC", arrow::date32(), "[19479, 1, null, null]"}});
  const RawTable raw(*table);
  struct Case {
    ColumnRule rule;
    std::shared_ptr<arrow::DataType> type;
    std::string expected;
  };
  // first_text_or takes empty text as a value, so row 3 gives "" from RAZAOSOC, while
  // first_id_or_generated treats it as missing and gives "EXAM_3". For municipalities the first
  // field holding a value wins even when invalid: row 2's "3550307" gives zeros although CODMUNRES
  // has "120005". Row 0 falls through to "330455", which becomes "3304557". Row 1 keeps DT_VACINA
  // 19372 over DATA_APLIC 1.
  const std::vector<Case> cases = {
      {first_text_or({"NOMEFANT", "RAZAOSOC"}, "ESTABELECIMENTO DE SAUDE"), kText,
       R"(["HOSPITAL X", "HOSP A", "ESTABELECIMENTO DE SAUDE", ""])"},
      {first_id_or_generated({"NOMEFANT", "RAZAOSOC"}, "EXAM"), kText, R"(["HOSPITAL X", "HOSP A", "EXAM_2", "EXAM_3"])"},
      {first_municipality_code({"MUN_RESID", "CODMUNRES"}), kText, R"(["3304557", "3550308", "0000000", "0000000"])"},
      {first_date_or_epoch({"DT_VACINA", "DATA_APLIC"}), arrow::date32(), "[19479, 19372, 0, 0]"},
      {first_text_or({"AUSENTE"}, "D1"), kText, R"(["D1", "D1", "D1", "D1"])"},
  };
  for (const auto& c : cases) {
    auto built = c.rule(raw);
    ASSERT_TRUE(built.ok());
    EXPECT_TRUE((*built)->Equals(*testing::array_of(c.type, c.expected))) << (*built)->ToString();
  }
}

}  // namespace
}  // namespace vantora

namespace vantora {
namespace {

const auto kUtf8 = arrow::utf8();

// Builds a utf8 column through StringBuilder rather than JSON, so values with embedded NUL bytes
// keep their full length.
std::shared_ptr<arrow::StringArray> text_column(const std::vector<std::string>& values) {
  arrow::StringBuilder builder;
  for (const auto& value : values) EXPECT_TRUE(builder.Append(value).ok());
  std::shared_ptr<arrow::Array> out;
  EXPECT_TRUE(builder.Finish(&out).ok());
  return std::static_pointer_cast<arrow::StringArray>(out);
}

// Wraps one column in a one-field batch under `field`, runs the rule on it and returns the built
// column.
std::shared_ptr<arrow::Array> run_rule(const ColumnRule& rule, const std::string& field,
                                       const std::shared_ptr<arrow::Array>& column) {
  auto table = arrow::RecordBatch::Make(arrow::schema({arrow::field(field, column->type())}), column->length(),
                                        {column});
  auto built = rule(RawTable(*table));
  EXPECT_TRUE(built.ok()) << built.status().ToString();
  return *built;
}

// Decoded text that is already trimmed is shared with the raw table, not copied; any value
// the rule would change makes it build the column.
TEST(TextRules, UnchangedColumnsAreSharedOthersRebuilt) {
  // `shared` says whether the built column must reuse the raw column's character buffer.
  struct Case {
    std::string label;
    ColumnRule rule;
    std::string raw;
    bool shared;
  };
  // A null, an empty value, or leading or trailing whitespace (tab and no-break space included)
  // makes the rule rebuild the column. optional_text keeps nulls, so a null alone still shares the
  // buffer. Non-ASCII text such as "Ação" does not stop sharing.
  const std::vector<Case> cases = {
      {"text_or_default, trimmed", text_or_default("F", "Z00"), R"(["J18", "A09", "Ação"])", true},
      {"text_or_default, a null", text_or_default("F", "Z00"), R"(["J18", null])", false},
      {"text_or_default, trailing no-break space", text_or_default("F", "Z00"), R"(["J18", "A09\u00a0"])", false},
      {"optional_text, nulls kept", optional_text("F"), R"(["I10", null, "É1"])", true},
      {"optional_text, an empty value", optional_text("F"), R"(["I10", ""])", false},
      {"optional_text, a leading tab", optional_text("F"), R"(["\tI10"])", false},
      {"record id, trimmed", record_id_or_generated("F", "AIH"), R"(["1", "2"])", true},
      {"record id, a null", record_id_or_generated("F", "AIH"), R"(["1", null])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto raw = testing::array_of(kUtf8, c.raw);
    auto built = run_rule(c.rule, "F", raw);
    // buffers[2] of an Arrow string array holds its characters, so equal shared_ptrs show the raw
    // buffer was reused, not copied. ValidateFull then checks the offsets and UTF-8 of the result
    // either way.
    EXPECT_EQ(built->data()->buffers[2] == raw->data()->buffers[2], c.shared);
    EXPECT_TRUE(built->ValidateFull().ok());
  }
}

// Municipality codes and text dates are worked out once per distinct value; every row must
// still get exactly what its own value gives, however many values share a slot.
TEST(MemoisedRules, EveryRowGetsItsOwnValue) {
  // Seed 7 makes the codes the same on every run. 110000 plus a remainder below 420000 gives a
  // six-digit code from 110000 to 529999, which the i % 7 switch then lengthens, cuts, pads or
  // leaves.
  std::mt19937 random(7);
  std::vector<std::string> codes;
  for (int i = 0; i < 4000; ++i) {
    std::string code = std::to_string(110000 + random() % 420000);
    switch (i % 7) {
      case 0: code += std::to_string(random() % 10); break;  // seven digits, DV right or wrong
      case 1: code = code.substr(0, 1 + random() % 5); break;  // too short
      case 2: code = " " + code + " "; break;
      case 3: code += "12"; break;  // too long for the memo
      default: break;
    }
    codes.push_back(code);
  }
  // Texts alike but for trailing NUL bytes are different texts.
  for (int i = 0; i < 8; ++i) codes.push_back(i % 2 ? std::string("355030\0", 7) : "355030");
  // Each row's expected value is harmonize_ibge_code of its own text, or "0000000" on error, so a
  // memo slot shared by different texts shows at the first wrong row.
  auto built = std::static_pointer_cast<arrow::StringArray>(run_rule(municipality_code("M"), "M", text_column(codes)));
  for (std::size_t i = 0; i < codes.size(); ++i) {
    auto expected = harmonize_ibge_code(codes[i]);
    ASSERT_EQ(built->GetString(static_cast<std::int64_t>(i)), expected.ok() ? *expected : "0000000") << codes[i];
  }

  std::vector<std::string> dates;
  for (int i = 0; i < 4000; ++i) {
    char text[16];
    // Months 0 to 13 and days 0 to 32 mix real and impossible dates, and every eleventh text is
    // cut to six characters.
    std::snprintf(text, sizeof text, "%04u%02u%02u", 1995 + random() % 10, random() % 14, random() % 33);
    dates.push_back(i % 11 == 0 ? std::string(text).substr(0, 6) : text);
  }
  // The same YYYYMMDD-shaped texts also go through kDayMonthYear, which sees mostly impossible
  // dates. Each row is checked against its pattern's parser, with null where the parser gives
  // none.
  for (TextDate pattern : {TextDate::kYearMonthDay, TextDate::kDayMonthYear}) {
    auto days = std::static_pointer_cast<arrow::Date32Array>(
        run_rule(optional_date("D", pattern), "D", text_column(dates)));
    for (std::size_t i = 0; i < dates.size(); ++i) {
      auto expected =
          pattern == TextDate::kYearMonthDay ? parse_year_month_day(dates[i]) : parse_day_month_year(dates[i]);
      const auto row = static_cast<std::int64_t>(i);
      const auto got = days->IsValid(row) ? std::optional<std::int32_t>(days->Value(row)) : std::nullopt;
      ASSERT_EQ(got, expected) << dates[i];
    }
  }
}

// The date arithmetic against the standard library's calendar, over whole centuries and
// both ends of the four-digit years, impossible months and days included.
TEST(TextDateParsing, AgreesWithTheStandardCalendar) {
  // Years 0, 1, 4, 100 and 400 probe the leap rules at the low end and 9999 is the top four-digit
  // year. The range 1896 to 2104 spans the non-leap 1900 and 2100 and the leap year 2000.
  std::vector<int> years = {0, 1, 4, 100, 400, 9999};
  for (int year = 1896; year <= 2104; ++year) years.push_back(year);
  for (int year : years) {
    // Months 0 and 13 and days 0 and 32 never exist, and days 29 to 31 fail in some months.
    // year_month_day::ok() decides which combinations are real, and only those expect a day count.
    for (unsigned month = 0; month <= 13; ++month) {
      for (unsigned day = 0; day <= 32; ++day) {
        const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                               std::chrono::day{day}};
        std::optional<std::int32_t> expected;
        // sys_days counts days from 1970-01-01, the same epoch as Arrow's date32.
        if (date.ok()) expected = static_cast<std::int32_t>(std::chrono::sys_days{date}.time_since_epoch().count());
        char ymd[16], dmy[16];
        // Both layouts are printed from the same date, so the two parsers must agree with each
        // other and with the calendar; year 0 prints as "0000".
        std::snprintf(ymd, sizeof ymd, "%04d%02u%02u", year, month, day);
        std::snprintf(dmy, sizeof dmy, "%02u%02u%04d", day, month, year);
        ASSERT_EQ(parse_year_month_day(ymd), expected) << ymd;
        ASSERT_EQ(parse_day_month_year(dmy), expected) << dmy;
      }
    }
  }
}

// Two-digit years of the older layouts: 19YY from 50 on, else 20YY; day 00 (SIM of the
// ICD-9 era) is the month's first day, month 00 no date.
TEST(TextDateParsing, ShortYearPatterns) {
  // Day count of a valid calendar date, built through std::chrono for the expected values.
  const auto days = [](int y, unsigned m, unsigned d) {
    return static_cast<std::int32_t>(
        std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}}
            .time_since_epoch()
            .count());
  };
  // Years from 50 read as 19YY and lower ones as 20YY: "500101" is 1950 and "491231" is 2049. Day
  // 00 means the first of the month and month 00 means no date. The short pattern rejects eight
  // digits. kYearMonthDayOrShort chooses by length, eight or six digits. kYearMonthOrShort reads
  // six digits as YYYYMM and four as YYMM, both on day 1, and five digits as nothing.
  const struct {
    TextDate pattern;
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {TextDate::kShortYearMonthDay, "930302", days(1993, 3, 2)},
      {TextDate::kShortYearMonthDay, "930300", days(1993, 3, 1)},
      {TextDate::kShortYearMonthDay, "930000", std::nullopt},
      {TextDate::kShortYearMonthDay, "500101", days(1950, 1, 1)},
      {TextDate::kShortYearMonthDay, "491231", days(2049, 12, 31)},
      {TextDate::kShortYearMonthDay, "950230", std::nullopt},
      {TextDate::kShortYearMonthDay, "19930302", std::nullopt},
      {TextDate::kShortYearMonthDay, "9a0302", std::nullopt},
      {TextDate::kYearMonthDayOrShort, "950403", days(1995, 4, 3)},
      {TextDate::kYearMonthDayOrShort, "20220314", days(2022, 3, 14)},
      {TextDate::kYearMonthDayOrShort, "9504", std::nullopt},
      {TextDate::kYearMonthOrShort, "200607", days(2006, 7, 1)},
      {TextDate::kYearMonthOrShort, "0607", days(2006, 7, 1)},
      {TextDate::kYearMonthOrShort, "9912", days(1999, 12, 1)},
      {TextDate::kYearMonthOrShort, "9913", std::nullopt},
      {TextDate::kYearMonthOrShort, "06071", std::nullopt},
  };
  for (const auto& c : cases) {
    std::int32_t got = 0;
    // The parser reports success in its return value, and got is compared only when it succeeded.
    const bool parsed = parse_text_date(c.text, c.pattern, &got);
    EXPECT_EQ(parsed ? std::optional(got) : std::nullopt, c.expected) << c.text;
  }
}

TEST(Flags, EveryRowOfLongColumns) {
  // Thirteen rows run past the first byte of Arrow's bit-packed boolean buffer, so the last five
  // bits are checked too. "x" and null give false.
  auto raw = testing::array_of(kUtf8, R"(["1","0","1","1","0","0","0","1","1","x","1",null,"1"])");
  auto death = run_rule(equals_one("F"), "F", raw);
  EXPECT_TRUE(death->Equals(*testing::array_of(
      arrow::boolean(), "[true,false,true,true,false,false,false,true,true,false,true,false,true]")));
  auto constant = run_rule(constant_bool(true), "F", raw);
  EXPECT_EQ(constant->length(), 13);
  // true_count over all 13 rows shows every bit of the constant column is set, those after the
  // first byte included.
  EXPECT_EQ(std::static_pointer_cast<arrow::BooleanArray>(constant)->true_count(), 13);
  EXPECT_TRUE(constant->ValidateFull().ok());
}

}  // namespace
}  // namespace vantora
