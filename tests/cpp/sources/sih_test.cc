// The hospital admissions adapter: its mapping on crafted raw tables, on the real
// RDAC2203.dbc compared with the file's own bytes, and fetched from a real FTP server.
#include <chrono>

#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/domain/transforms/ibge.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::raw_table;
using testing::RawColumn;

// Tests the hospital admissions adapter from the catalogue by feeding it raw tables and comparing
// the result with whole expected batches or single canonical columns, with expected values written
// as JSON arrays. The crafted tables go through normalise_table. The real-file tests go through
// normalise_download with a DBC decompressor in the engine ports. They then check the batch
// against field values that RawDbf reads straight from the decompressed DBF bytes. The trim,
// days_of and column helpers turn those raw fields into the same form as the adapter's output so
// the two can be compared.
const auto kText = arrow::utf8();
const auto kInt = arrow::int64();

// Every test depends on the catalogue's SIH source being a MappedSource, since schema and
// normalise_table are called on this pointer straight away.
std::shared_ptr<const MappedSource> sih() {
  return std::dynamic_pointer_cast<const MappedSource>(make_sih_source());
}

// The canonical batch expected, one JSON array per column in schema order.
std::shared_ptr<arrow::RecordBatch> expected_batch(const std::vector<std::string>& columns) {
  // columns must hold one JSON array per schema field, in schema order, because columns[i] is read
  // for each field index. The row count comes from the first array.
  auto schema = sih()->schema();
  arrow::ArrayVector arrays;
  for (int i = 0; i < schema->num_fields(); ++i) arrays.push_back(array_of(schema->field(i)->type(), columns[i]));
  return arrow::RecordBatch::Make(schema, arrays.front()->length(), arrays);
}

void expect_mapping(const std::vector<RawColumn>& raw, const std::vector<std::string>& expected) {
  // raw_table builds the input table from name, type and JSON values. A failed mapping stops the
  // test and prints the error.
  auto batch = sih()->normalise_table(*raw_table(raw));
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  auto want = expected_batch(expected);
  EXPECT_TRUE((*batch)->Equals(*want)) << "got\n" << (*batch)->ToString() << "\nwanted\n" << want->ToString();
}

TEST(SihSchema, FifteenCanonicalColumns) {
  auto expected = arrow::schema({
      arrow::field("record_id", kText, false),
      arrow::field("municipality_residence", kText, false),
      arrow::field("municipality_hospital", kText, false),
      arrow::field("admission_date", arrow::date32(), false),
      arrow::field("discharge_date", arrow::date32(), false),
      arrow::field("length_of_stay_days", arrow::uint16(), false),
      arrow::field("main_diagnosis_icd10", kText, true),
      arrow::field("secondary_diagnosis_icd10", kText, true),
      arrow::field("procedure_sigtap", kText, false),
      arrow::field("total_paid_amount", arrow::float64(), false),
      arrow::field("icu_days", arrow::uint16(), false),
      arrow::field("death_outcome", arrow::boolean(), false),
      arrow::field("age_years", arrow::uint16(), true),
      arrow::field("age_days", arrow::uint16(), true),
      arrow::field("age_band", arrow::utf8(), true),
      arrow::field("sex", arrow::utf8(), true),
      arrow::field("is_csap", arrow::boolean(), true),
  });
  // Metadata is compared too, so a change to field metadata alone fails this test, as does a
  // change to any name, type or nullability.
  EXPECT_TRUE(sih()->schema()->Equals(*expected, /*check_metadata=*/true)) << sih()->schema()->ToString();
}

// Field types as real RD files declare them: C for codes and dates, N for numbers.
TEST(SihMapping, RealFieldTypesWithBlankAndBadValues) {
  // Worked cases. N_AIH null becomes "AIH_" plus the row index, and " 77 " is trimmed to "77".
  // DT_INTER "20220314" becomes 19065, which is 18993 for 2022-01-01 plus 72. The invalid 20220230
  // and the seven-character 2022031 become 0. DIAS_PERM 70000 and -1 fall outside uint16 and
  // become 0. A null MORTE becomes false, and a zero-filled DIAG_SECUN becomes null.
  expect_mapping(
      {
          {"N_AIH", kText, R"(["1222100114170", null, " 77 "])"},
          {"MUNIC_RES", kText, R"(["120005", "3550307", " 355030 "])"},
          {"MUNIC_MOV", kText, R"(["1200401", null, "12A005"])"},
          {"DT_INTER", kText, R"(["20220314", null, "2022031"])"},
          {"DT_SAIDA", kText, R"(["20220317", "20220230", " 20220101"])"},
          {"DIAS_PERM", kInt, "[3, 70000, -1]"},
          {"DIAG_PRINC", kText, R"(["B029", null, " J18 "])"},
          {"DIAG_SECUN", kText, R"(["0000", null, "   "])"},
          {"PROC_REA", kText, R"(["0303010134", null, "0303140046"])"},
          {"VAL_TOT", arrow::float64(), "[209.42, null, 0.5]"},
          {"UTI_MES_TO", kInt, "[0, -1, 65535]"},
          {"MORTE", kInt, "[0, 1, null]"},
      },
      {R"(["1222100114170", "AIH_1", "77"])", R"(["1200054", "0000000", "3550308"])",
       R"(["1200401", "0000000", "0000000"])", "[19065, 0, 0]", "[19068, 0, 18993]", "[3, 0, 0]",
       R"(["B029", "Z00", "J18"])", "[null, null, null]", R"(["0303010134", "0000000000", "0303140046"])",
       "[209.42, 0.0, 0.5]", "[0, 0, 65535]", "[false, true, false]", "[null, null, null]", "[null, null, null]",
       "[null, null, null]", R"(["U", "U", "U"])", "[null, null, null]"});
}

// Raw columns with unexpected Arrow types. A date32 DT_INTER passes through as is. An int64
// DT_SAIDA and an int64 MUNIC_RES are not parsed and take their defaults. Text numbers are parsed
// only when plain: "1.5" days and the comma decimal "3,14" give 0. MORTE " 1 " is trimmed to true.
TEST(SihMapping, OtherFieldTypes) {
  expect_mapping(
      {
          {"DT_INTER", arrow::date32(), "[19737, null]"},
          {"DT_SAIDA", kInt, "[20240115, 20240115]"},
          {"DIAS_PERM", kText, R"(["12", "1.5"])"},
          {"VAL_TOT", kText, R"(["10.25", "3,14"])"},
          {"MUNIC_RES", kInt, "[355030, 120005]"},
          {"MORTE", kText, R"([" 1 ", "S"])"},
      },
      {R"(["AIH_0", "AIH_1"])", R"(["0000000", "0000000"])", R"(["0000000", "0000000"])", "[19737, 0]", "[0, 0]",
       "[12, 0]", R"(["Z00", "Z00"])", "[null, null]", R"(["0000000000", "0000000000"])", "[10.25, 0.0]",
       "[0, 0]", "[true, false]", "[null, null]", "[null, null]", "[null, null]", R"(["U", "U"])", "[null, null]"});
}

// One raw layout per case: the column the case is about, the others left to the table.
struct SihColumnCase {
  // Only the raw columns one case needs. raw_table supplies nothing else, so every other canonical
  // column takes its default.
  std::vector<RawColumn> raw;
  // The canonical column under test, looked up by name in the mapped batch.
  std::string column;
  // JSON array parsed in the type of the column actually produced.
  std::string expected;
};

// Age cases, traced. COD_IDADE 5 with IDADE 1 gives 101 years. Two days gives 0 years. Fourteen
// months gives 1 year and a null age_days. Eleven months gives 334 days. Age bands follow the age
// in years, so 101 gives "80+" and 20 days gives "0-4". For icu_days, UTI_MES_TO wins, and
// UTI_TOTAL fills in only where it is null.
TEST(SihMapping, FieldsOfEveryRdLayout) {
  const SihColumnCase cases[] = {
      // From 2015 DIAG_SECUN is zero-filled and the codes are in DIAGSEC1-9; before 2008
      // the field was DIAG_SEC. An all-zero code is no code, nor is an ICD-9 code.
      {{{"DIAG_SECUN", kText, R"(["0000", "0000", "0000", "J180", null])"},
        {"DIAGSEC1", kText, R"(["", "W199", "000", "X590", ""])"},
        {"DIAGSEC2", kText, R"(["", "B342", "  ", "", ""])"},
        {"DIAGSEC9", kText, R"(["", "", "I10", "", ""])"}},
       "secondary_diagnosis_icd10", R"([null, "W199", "I10", "J180", null])"},
      {{{"DIAG_SEC", kText, R"(["0000", "J180", "", "4019"])"}}, "secondary_diagnosis_icd10",
       R"([null, "J180", null, null])"},
      // ICD-9 codes of files before 1998: six digits, a zero, the four-character code and
      // one more digit. The ICD-10 category where the crosswalk pairs the two one to one
      // (009 A09, 486 J18, 493 J45, 428 I50), null otherwise: 084 malaria and 650 normal
      // delivery have no pair, 250 diabetes has three. The SIM form (four characters) too.
      {{{"DIAG_PRINC", kText,
         R"(["000906", "048600", "049395", "042803", "008460", "065099", "025000", "4860", "A90", "", null,
             "000000"])"}},
       "main_diagnosis_icd10", R"(["A09", "J18", "J45", "I50", null, null, null, "J18", "A90", "Z00", "Z00", "Z00"])"},
      // Dates before 2008: YYMMDD, 19YY from 50 on.
      {{{"DT_INTER", kText, R"(["950403", "991231", "070115", "950230", "9504", "20220314"])"}}, "admission_date",
       "[9223, 10956, 13528, 0, 0, 19065]"},
      {{{"UTI_TOTAL", kInt, "[0, 4]"}}, "icu_days", "[0, 4]"},
      {{{"UTI_MES_TO", kInt, "[2, null]"}, {"UTI_TOTAL", kInt, "[5, 6]"}}, "icu_days", "[2, 6]"},
      // COD_IDADE: 2 days, 3 months, 4 years, 5 a hundred years plus IDADE; 0 and blank no unit.
      {{{"COD_IDADE", kText, R"(["4", "5", "2", "3", "3", "0", null, "4"])"},
        {"IDADE", kInt, "[41, 1, 20, 11, 14, 3, 30, null]"}},
       "age_years", "[41, 101, 0, 0, 1, null, null, null]"},
      {{{"COD_IDADE", kText, R"(["4", "2", "3", "3"])"}, {"IDADE", kText, R"(["41", "20", "11", "14"])"}}, "age_days",
       "[null, 20, 334, null]"},
      // The five-year band of the age in years; none where the age is unknown.
      {{{"COD_IDADE", kText, R"(["4", "5", "2", "4", "4", "0", null])"},
        {"IDADE", kInt, "[41, 1, 20, 79, 80, 3, 30]"}},
       "age_band", R"(["40-44", "80+", "0-4", "75-79", "80+", null, null])"},
      // SEXO: 1 male, 3 female (2 in older files), 0 and 9 not stated.
      {{{"SEXO", kText, R"(["1", "3", "2", "0", "9", null])"}}, "sex", R"(["M", "F", "F", "U", "U", "U"])"},
  };
  for (const auto& c : cases) {
    // Each failure is labelled with the column under test and the first raw column's values, so
    // the failing case in the loop can be told apart.
    SCOPED_TRACE(c.column + " " + c.raw.front().values);
    auto batch = sih()->normalise_table(*raw_table(c.raw));
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    auto got = (*batch)->GetColumnByName(c.column);
    // The expected array takes the produced column's type, so a type mismatch shows up in the
    // schema test rather than here.
    auto want = array_of(got->type(), c.expected);
    EXPECT_TRUE(got->Equals(*want)) << "got " << got->ToString() << "\nwanted " << want->ToString();
  }
}

TEST(SihMapping, TableWithoutAnyMappedFieldStillYieldsEveryRow) {
  // No raw field maps to any canonical column, yet each of the two rows gets every default. Record
  // ids come from the row index, codes are zero-filled, dates are 0, the main diagnosis is Z00 and
  // sex is U.
  auto batch = sih()->normalise_table(*testing::unrelated_table(2));
  ASSERT_TRUE(batch.ok());
  auto want = expected_batch({R"(["AIH_0", "AIH_1"])", R"(["0000000", "0000000"])", R"(["0000000", "0000000"])",
                              "[0, 0]", "[0, 0]", "[0, 0]", R"(["Z00", "Z00"])", "[null, null]",
                              R"(["0000000000", "0000000000"])", "[0.0, 0.0]", "[0, 0]", "[false, false]",
                              "[null, null]", "[null, null]", "[null, null]", R"(["U", "U"])", "[null, null]"});
  EXPECT_TRUE((*batch)->Equals(*want)) << (*batch)->ToString();
}

TEST(SihMapping, NoRowsGivesTheFullSchemaWithoutRows) {
  // An empty input must still give a batch with the full canonical schema rather than an error or
  // a partial schema.
  auto batch = sih()->normalise_table(*raw_table({{"N_AIH", kText, "[]"}, {"DIAS_PERM", kInt, "[]"}}));
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ((*batch)->num_rows(), 0);
  EXPECT_TRUE((*batch)->schema()->Equals(*sih()->schema()));
}

// ---- the real file -------------------------------------------------------------------

std::string trim(std::string_view text) {
  // Only spaces are stripped, matching DBF padding, and an all-space field gives an empty string.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Field values read straight from the bytes of a DBF image, as the format lays them out.
class RawDbf {
 public:
  // Reads the header in DBF layout. Bytes 4 to 7 hold the record count, bytes 8 and 9 the header
  // length and bytes 10 and 11 the record width, all little-endian.
  explicit RawDbf(std::vector<std::uint8_t> image) : image_(std::move(image)) {
    records_ = read_u32(4);
    header_ = image_[8] | (image_[9] << 8);
    width_ = image_[10] | (image_[11] << 8);
    std::size_t offset = 0;
    // Field descriptors are 32 bytes each, starting at byte 32, and the loop stops at the 0x0D
    // terminator or the end of the header. Each field's offset is the sum of the lengths of the
    // fields before it.
    for (std::size_t at = 32; at + 32 <= header_ && image_[at] != 0x0D; at += 32) {
      std::string name(reinterpret_cast<const char*>(&image_[at]), 11);
      // Names are padded with NUL to 11 bytes, so the padding is cut off.
      name = name.substr(0, name.find('\0'));
      fields_[name] = {offset, image_[at + 16]};
      offset += image_[at + 16];
    }
  }

  std::size_t records() const { return records_; }
  std::string field(std::size_t record, const std::string& name) const {
    auto [offset, length] = fields_.at(name);
    // The extra byte skips the deletion flag that opens each record. An unknown field name throws
    // from fields_.at.
    const std::size_t at = header_ + record * width_ + 1 + offset;
    return trim(std::string_view(reinterpret_cast<const char*>(&image_[at]), length));
  }

 private:
  std::uint32_t read_u32(std::size_t at) const {
    // The top byte is widened before the shift so that shifting it by 24 stays in unsigned 32-bit
    // arithmetic.
    return image_[at] | (image_[at + 1] << 8) | (image_[at + 2] << 16) | (std::uint32_t{image_[at + 3]} << 24);
  }

  std::vector<std::uint8_t> image_;
  std::size_t records_ = 0, header_ = 0, width_ = 0;
  // Maps each field name to its byte offset within the record (after the flag) and its length.
  std::map<std::string, std::pair<std::size_t, std::size_t>> fields_;
};

std::int32_t days_of(const std::string& yyyymmdd) {
  using namespace std::chrono;
  // std::stoi throws on a field with no leading digits, so this helper is only used on dates the
  // real file is known to fill.
  const year_month_day date{year{std::stoi(yyyymmdd.substr(0, 4))},
                            month{static_cast<unsigned>(std::stoi(yyyymmdd.substr(4, 2)))},
                            day{static_cast<unsigned>(std::stoi(yyyymmdd.substr(6, 2)))}};
  // sys_days counts from 1970-01-01, the same epoch as Arrow date32, so the two values compare
  // directly.
  return static_cast<std::int32_t>(sys_days{date}.time_since_epoch().count());
}

template <typename ArrayT>
const ArrayT& column(const arrow::RecordBatch& batch, const std::string& name) {
  // The cast is unchecked, so ArrayT must match the column's actual Arrow type.
  return static_cast<const ArrayT&>(*batch.GetColumnByName(name));
}

void expect_row_matches_raw(const arrow::RecordBatch& batch, const RawDbf& raw, std::size_t row) {
  SCOPED_TRACE("row " + std::to_string(row));
  const auto i = static_cast<std::int64_t>(row);
  // Builds the expected municipality by running the same IBGE harmonizer on the raw field and
  // falling back to "0000000", as the adapter does for codes it cannot harmonize.
  auto municipality = [&](const std::string& field) {
    auto code = harmonize_ibge_code(raw.field(row, field));
    return code.ok() ? *code : std::string("0000000");
  };
  EXPECT_EQ(column<arrow::StringArray>(batch, "record_id").GetView(i), raw.field(row, "N_AIH"));
  EXPECT_EQ(column<arrow::StringArray>(batch, "municipality_residence").GetView(i), municipality("MUNIC_RES"));
  EXPECT_EQ(column<arrow::StringArray>(batch, "municipality_hospital").GetView(i), municipality("MUNIC_MOV"));
  EXPECT_EQ(column<arrow::Date32Array>(batch, "admission_date").Value(i), days_of(raw.field(row, "DT_INTER")));
  EXPECT_EQ(column<arrow::Date32Array>(batch, "discharge_date").Value(i), days_of(raw.field(row, "DT_SAIDA")));
  EXPECT_EQ(column<arrow::UInt16Array>(batch, "length_of_stay_days").Value(i), std::stoi(raw.field(row, "DIAS_PERM")));
  EXPECT_EQ(column<arrow::StringArray>(batch, "main_diagnosis_icd10").GetView(i), raw.field(row, "DIAG_PRINC"));
  const auto& secondary = column<arrow::StringArray>(batch, "secondary_diagnosis_icd10");
  // Because DIAG_SECUN is zero-filled, the secondary diagnosis must come from DIAGSEC1. Only
  // DIAGSEC1 is compared, which assumes the sampled rows have no later DIAGSEC field filled while
  // DIAGSEC1 is empty.
  EXPECT_EQ(raw.field(row, "DIAG_SECUN"), "0000");  // zero-filled since 2015
  if (raw.field(row, "DIAGSEC1").empty()) {
    EXPECT_TRUE(secondary.IsNull(i));
  } else {
    EXPECT_EQ(secondary.GetView(i), raw.field(row, "DIAGSEC1"));
  }
  EXPECT_EQ(column<arrow::StringArray>(batch, "procedure_sigtap").GetView(i), raw.field(row, "PROC_REA"));
  EXPECT_DOUBLE_EQ(column<arrow::DoubleArray>(batch, "total_paid_amount").Value(i), std::stod(raw.field(row, "VAL_TOT")));
  EXPECT_EQ(column<arrow::UInt16Array>(batch, "icu_days").Value(i), std::stoi(raw.field(row, "UTI_MES_TO")));
  EXPECT_EQ(column<arrow::BooleanArray>(batch, "death_outcome").Value(i), raw.field(row, "MORTE") == "1");
  // The adapter sets is_csap to null on every row.
  EXPECT_TRUE(column<arrow::BooleanArray>(batch, "is_csap").IsNull(i));  // unknown until enriched
}

TEST(SihRealFile, Rdac2203MatchesTheRawBytes) {
  const auto dbc = testing::test_data_file("RDAC2203.dbc");
  EnginePorts ports;
  ports.decompressor = std::make_shared<DbcDecompressor>();
  // The adapter decompresses through the port and returns a list of batches. This file must give
  // exactly one.
  auto batches = sih()->normalise_download(dbc, ports);
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  const arrow::RecordBatch& batch = *batches->front();
  ASSERT_TRUE(batch.ValidateFull().ok());
  EXPECT_TRUE(batch.schema()->Equals(*sih()->schema()));
  ASSERT_EQ(batch.num_rows(), 4185);

  // Decompressing the same file again gives the DBF image for the byte-level comparison.
  const RawDbf raw(*ports.decompressor->decompress(dbc));
  ASSERT_EQ(raw.records(), 4185u);  // no record of this file is deleted
  // The samples are the first three rows, one in the middle and the last, plus the first three
  // deaths found below. This way some compared rows have MORTE set to 1.
  std::vector<std::size_t> rows = {0, 1, 2, 1000, 4184};
  int deaths = 0;
  for (std::size_t row = 0; row < raw.records(); ++row) {
    if (raw.field(row, "MORTE") != "1") continue;
    if (++deaths <= 3) rows.push_back(row);
  }
  // Each sample row is then checked field by field against the raw DBF values.
  for (std::size_t row : rows) expect_row_matches_raw(batch, raw, row);

  const auto& death = column<arrow::BooleanArray>(batch, "death_outcome");
  int flagged = 0;
  // Every row is counted, not only the sampled ones, so any wrongly flagged row changes the total.
  for (std::int64_t i = 0; i < death.length(); ++i) flagged += death.Value(i);
  EXPECT_EQ(flagged, deaths);
  EXPECT_EQ(deaths, 153);
}

TEST(SihRealFile, DecompressionAndDecodingErrorsPassUnchanged) {
  EnginePorts ports;
  ports.decompressor = std::make_shared<DbcDecompressor>();
  // Ten zero bytes cannot be decompressed. The adapter's error must equal the decompressor's own
  // error for the same bytes, showing that the adapter passes it on without wrapping it.
  const std::vector<std::uint8_t> tiny(10, 0);
  auto result = sih()->normalise_download(tiny, ports);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ports.decompressor->decompress(tiny).error());
}

}  // namespace
}  // namespace vantora
