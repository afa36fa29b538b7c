// The raw fields of a DATASUS table as typed columns: each DBF type as its column type,
// blanks and bad values as nulls, text in the table's code page, and the scrambled
// identifiers as the bytes DATASUS stored.
#include "core/sources/raw_fields.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <gtest/gtest.h>

#include "tests/cpp/dbf/dbf_fixtures.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::DbfImage;
using testing::FieldSpec;

// One field of one type: its cells as stored (right-padded to the field's width) and the
// column they give.
struct TypingCase {
  const char* what;
  FieldSpec field;
  std::vector<std::string> cells;
  std::shared_ptr<arrow::DataType> type;
  const char* expected;  // JSON array
  std::uint8_t language_driver = 0x00;
};

void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.what; }

const TypingCase kTypingCases[] = {
    {"text trimmed at the end only, blank null", {"NOME", 'C', 8}, {"ABC", "  AB", "X  Y", "", "        "},
     arrow::utf8(), R"(["ABC", "  AB", "X  Y", null, null])"},
    {"text of a Windows-1252 table", {"NOME", 'C', 6}, {"S\xE3o", "\xC1gua"}, arrow::utf8(), R"(["São", "Água"])",
     0x58},
    {"text of a CP850 table", {"NOME", 'C', 6}, {"S\xC6o", "\xB5gua"}, arrow::utf8(), R"(["São", "Água"])", 0x02},
    {"number without decimals", {"IDADE", 'N', 4}, {"42", "  -7", "+3", "", "1.5", "abc", "0009"}, arrow::int64(),
     "[42, -7, 3, null, null, null, 9]"},
    {"number with decimals", {"VAL_TOT", 'N', 8, 2}, {"   12.50", "-0.25", "", "7", "1,5"}, arrow::float64(),
     "[12.5, -0.25, null, 7, null]"},
    {"float, with or without decimals", {"PESO", 'F', 10}, {"1.25e2", "3", "", "x"}, arrow::float64(),
     "[125, 3, null, null]"},
    {"date YYYYMMDD, one that does not exist null", {"DT_NOTIFIC", 'D', 8},
     {"20220314", "19950430", "", "20220230", "2022031", "00000000"}, arrow::date32(),
     "[19065, 9250, null, null, null, null]"},
    {"logical T/Y true, F/N false, ? null", {"OBITO", 'L', 1}, {"T", "t", "Y", "F", "n", "?", ""}, arrow::boolean(),
     "[true, true, true, false, false, null, null]"},
};

class RawFieldTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(RawFieldTyping, EachDbfTypeGivesItsColumn) {
  const TypingCase& c = GetParam();
  DbfImage image{.fields = {c.field}, .language_driver = c.language_driver};
  for (const std::string& cell : c.cells) image.records.push_back(testing::record(image.fields, {cell}));
  const std::vector<std::uint8_t> dbf = image.bytes();

  auto batch = read_all_raw_fields(dbf);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  ASSERT_EQ((*batch)->num_columns(), 1);
  EXPECT_EQ((*batch)->schema()->field(0)->name(), c.field.name);
  const auto expected = array_of(c.type, c.expected);
  EXPECT_TRUE((*batch)->column(0)->Equals(*expected))
      << (*batch)->column(0)->ToString() << "\nexpected " << expected->ToString();
}

INSTANTIATE_TEST_SUITE_P(DbfTypes, RawFieldTyping, ::testing::ValuesIn(kTypingCases));

// The CNS and CPF numbers DATASUS publishes scrambled byte by byte: bytes above 0x7F that
// a code page would turn into letters, some of them into the same letter.
TEST(RawFields, ScrambledIdentifiersAreTheStoredBytes) {
  const std::string scrambled = "\x81\x9A\xE3\xA0\x31";
  const std::string other = "\x81\x9A\xE3\xA1\x31";
  DbfImage image{.fields = {{"CNS_PAC", 'C', 5}, {"NOME", 'C', 5}}, .language_driver = 0x02};
  for (const std::string& cell : {scrambled, other, std::string()}) {
    image.records.push_back(testing::record(image.fields, {cell, cell}));
  }
  const std::vector<std::uint8_t> dbf = image.bytes();

  auto batch = read_all_raw_fields(dbf);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  const auto& cns = static_cast<const arrow::BinaryArray&>(*(*batch)->GetColumnByName("CNS_PAC"));
  ASSERT_TRUE(cns.type()->Equals(arrow::binary()));
  EXPECT_EQ(cns.GetView(0), scrambled);
  EXPECT_EQ(cns.GetView(1), other);
  EXPECT_TRUE(cns.IsNull(2));
  // The same bytes in a field not scrambled are text of the table's code page.
  EXPECT_TRUE((*batch)->GetColumnByName("NOME")->type()->Equals(arrow::utf8()));

  const auto names = scrambled_fields();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            (std::vector<std::string>{"AP_CNSPCN", "CNS_PAC", "CPF_PROF", "NU_CNS"}));
}

TEST(RawFields, WantedFieldsComeInFileOrderAndOthersAreLeftOut) {
  DbfImage image{.fields = {{"A", 'C', 2}, {"B", 'N', 3}, {"C", 'D', 8}}};
  image.records.push_back(testing::record(image.fields, {"x", "12", "20240101"}));
  const std::vector<std::uint8_t> dbf = image.bytes();
  const std::vector<std::string> wanted = {"C", "A", "NOT_THERE"};

  auto batch = read_raw_fields(dbf, wanted);
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  EXPECT_EQ((*batch)->schema()->field_names(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ((*batch)->num_rows(), 1);

  auto all = read_all_raw_fields(dbf);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ((*all)->schema()->field_names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RawFields, ADamagedTableIsADecodingError) {
  const std::vector<std::uint8_t> truncated(20, 0x03);
  auto batch = read_all_raw_fields(truncated);
  ASSERT_FALSE(batch.ok());
  EXPECT_NE(batch.error().display().find("Cabeçalho DBF truncado"), std::string::npos) << batch.error().display();
}

}  // namespace
}  // namespace vantora
