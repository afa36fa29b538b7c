/*
 * Tests read_dbf and read_dbf_fields on DBF images built in memory by DbfImage and on real
 * decompressed DATASUS files. read_ok expects success and returns nullptr otherwise. error_of
 * returns the error detail and checks that its kind is tabular decoding. values_of and texts_of
 * turn a column into vectors of optionals, with nullopt for null. single_column builds a one-field
 * table with one record per value. The tests cover header faults, the record loop, memory bounds
 * measured through a ProxyMemoryPool, field projection, column types chosen by the type letter,
 * parsing of each value kind, and code pages picked by the language driver byte.
 */
#include "core/decoders/dbf/reader.h"

#include <arrow/api.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/cpp/dbf/dbf_fixtures.h"

namespace vantora {
namespace {

using testing::DbfImage;
using testing::FieldSpec;
using testing::record;

// A failure is recorded without stopping the test, along with the error's display text.
std::shared_ptr<arrow::RecordBatch> read_ok(const std::vector<std::uint8_t>& bytes) {
  auto result = read_dbf(bytes);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? *result : nullptr;
}

// The "<ok>" sentinel makes an unexpected success show up as a mismatch with the expected message.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
  auto result = read_dbf(bytes);
  if (result.ok()) return "<ok>";
  EXPECT_EQ(result.error().kind(), ErrorKind::kTabularDecoding);
  return result.error().detail();
}

// The element type comes from ArrayType::Value. For StringArray that is a string_view into the
// array's buffer, which is why texts_of copies each value into a std::string.
template <typename ArrayType>
auto values_of(const std::shared_ptr<arrow::Array>& column) {
  using Value = decltype(std::declval<ArrayType>().Value(0));
  std::vector<std::optional<std::decay_t<Value>>> out;
  // The caller must pick the ArrayType that matches the column's schema type.
  const auto& typed = static_cast<const ArrayType&>(*column);
  for (int64_t i = 0; i < typed.length(); ++i) {
    if (typed.IsNull(i)) {
      out.emplace_back();
    } else {
      out.emplace_back(typed.Value(i));
    }
  }
  return out;
}

std::vector<std::optional<std::string>> texts_of(const std::shared_ptr<arrow::Array>& column) {
  std::vector<std::optional<std::string>> out;
  for (auto& v : values_of<arrow::StringArray>(column)) out.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
  return out;
}

// One column of one field, one record per value.
std::shared_ptr<arrow::Array> single_column(FieldSpec field, const std::vector<std::string>& values,
                                            std::uint8_t driver = 0x00) {
  // The fields are the single field, no records yet, and the given language driver byte.
  DbfImage image{{field}, {}, driver};
  for (const auto& v : values) image.records.push_back(record(image.fields, {v}));
  auto batch = read_ok(image.bytes());
  // record() always writes a ' ' flag, so every value becomes a live row.
  EXPECT_EQ(batch->num_rows(), static_cast<int64_t>(values.size()));
  return batch->column(0);
}

// --- structural errors -------------------------------------------------------

TEST(DbfReaderErrors, EachStructuralFaultHasItsMessage) {
  // Returns a zero-filled image with only the header length (bytes 8 and 9) and the record length
  // (bytes 10 and 11) set, both little-endian.
  auto with_header = [](std::size_t size, std::uint16_t header_length, std::uint16_t record_length) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[8] = static_cast<std::uint8_t>(header_length);
    bytes[9] = static_cast<std::uint8_t>(header_length >> 8);
    bytes[10] = static_cast<std::uint8_t>(record_length);
    bytes[11] = static_cast<std::uint8_t>(record_length >> 8);
    return bytes;
  };
  // A header with no room for a descriptor yields no columns. The reader then passes Arrow's
  // status text through, after its own prefix.
  const std::string no_column =
      "Falha na criação do RecordBatch Apache Arrow a partir do DBF: Invalid: must either specify a row count or "
      "at least one column";
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string detail;
  } cases[] = {
      {std::vector<std::uint8_t>(31, 0), "Cabeçalho DBF truncado: tamanho 31 bytes (mínimo exigido: 32)"},
      {{}, "Cabeçalho DBF truncado: tamanho 0 bytes (mínimo exigido: 32)"},
      {with_header(400, 500, 10), "Tamanho do cabeçalho DBF inválido: 500 (dados disponíveis: 400)"},
      {with_header(400, 31, 10), "Tamanho do cabeçalho DBF inválido: 31 (dados disponíveis: 400)"},
      {with_header(64, 64, 0), "Tamanho do registro DBF não pode ser zero"},
      // 32 to 63 header bytes leave no room for a descriptor.
      {with_header(100, 63, 10), no_column},
      {with_header(100, 32, 10), no_column},
  };
  // The cases show the order of the checks: total size below 32 bytes, then a header length beyond
  // the data or below 32, then a zero record length.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.detail);

  // display() puts the error kind's label in front of the detail.
  auto failure = read_dbf(std::vector<std::uint8_t>(31, 0));
  EXPECT_EQ(failure.error().display(),
            "Erro de decodificação tabular: Cabeçalho DBF truncado: tamanho 31 bytes (mínimo exigido: 32)");
}

TEST(DbfReaderErrors, DescriptorListEndsAtTerminatorOrHeaderEnd) {
  // A 0x0D first byte ends the list; so does an entry that would pass the header end.
  DbfImage image{{{"A", 'C', 1}, {"B", 'C', 1}}, {" xy"}};
  auto bytes = image.bytes();
  // Byte 64 is the first byte of the second descriptor (a 32-byte header plus the 32-byte first
  // entry).
  bytes[64] = 0x0D;
  EXPECT_EQ(read_ok(bytes)->num_columns(), 1);

  bytes = image.bytes();
  // The header was 97 bytes, with its terminator at 96. A length of 95 cuts the second descriptor
  // short, and erasing bytes 95 and 96 makes the record start at the new header end.
  bytes[8] = 95;  // the second entry (64..96) no longer fits
  bytes.erase(bytes.begin() + 95, bytes.begin() + 97);
  EXPECT_EQ(read_ok(bytes)->num_columns(), 1);
}

// --- the record loop ---------------------------------------------------------

TEST(DbfReaderRecords, RowsAreCompleteLiveRecordsOnly) {
  std::vector<FieldSpec> fields{{"ID", 'N', 3}};
  DbfImage image{fields, {}};
  for (int i = 0; i < 7; ++i) image.records.push_back(record(fields, {std::to_string(i)}));
  // Record 2 becomes deleted; record 4's NUL flag leaves it live.
  image.records[2][0] = '*';
  image.records[4][0] = '\0';  // any flag other than '*' is live
  // Ten records are declared but only seven are whole. The reader stops at the last complete
  // record instead of failing.
  image.declared_records = 10;
  auto bytes = image.bytes();
  bytes.pop_back();                 // no end-of-file marker
  // These two bytes are shorter than the 4-byte record width (flag plus three), so the partial
  // record is dropped.
  bytes.insert(bytes.end(), 2, '9');  // a partial eighth record
  auto batch = read_ok(bytes);
  EXPECT_THAT(values_of<arrow::Int64Array>(batch->column(0)),
              ::testing::ElementsAre(0, 1, 3, 4, 5, 6));

  // Fewer declared than present: only the declared ones are read.
  image.declared_records = 3;
  // The image is rebuilt, so its end marker is back. Records 0 to 2 are read, and record 2 is
  // deleted, which leaves 2 rows.
  EXPECT_EQ(read_ok(image.bytes())->num_rows(), 2);
}

TEST(DbfReaderRecords, DeletionsAcrossManyBlocksKeepRowOrder) {
  std::vector<FieldSpec> fields{{"ID", 'N', 6}, {"NAME", 'C', 6}};
  DbfImage image{fields, {}};
  std::vector<std::optional<int64_t>> ids;
  std::vector<std::optional<std::string>> names;
  // Deletes every record whose index leaves 3 when divided by 7, spread across 10,000 records, so
  // that surviving rows must keep file order across the reader's internal chunks.
  for (int i = 0; i < 10000; ++i) {
    bool deleted = i % 7 == 3;
    image.records.push_back(record(fields, {std::to_string(i), "n" + std::to_string(i)}, deleted ? '*' : ' '));
    if (!deleted) ids.emplace_back(i), names.emplace_back("n" + std::to_string(i));
  }
  auto batch = read_ok(image.bytes());
  EXPECT_EQ(values_of<arrow::Int64Array>(batch->column(0)), ids);
  EXPECT_EQ(texts_of(batch->column(1)), names);
  // ValidateFull also checks the string column's offsets after the deletions.
  EXPECT_TRUE(batch->ValidateFull().ok());
}

TEST(DbfReaderRecords, HugeDeclaredCountAllocatesOnlyForPresentRecords) {
  std::vector<FieldSpec> fields{{"NAME", 'C', 200}, {"N", 'N', 10}};
  DbfImage image{fields, {record(fields, {"a", "1"}), record(fields, {"b", "2"})}};
  // At 211 bytes per record, four billion declared records would need hundreds of gigabytes; a
  // peak under 64 KiB shows that buffers follow the bytes actually present.
  image.declared_records = 4'000'000'000u;
  arrow::ProxyMemoryPool pool(arrow::default_memory_pool());
  auto result = read_dbf(image.bytes(), &pool);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ((*result)->num_rows(), 2);
  EXPECT_LT(pool.max_memory(), 64 * 1024);
}

// Fields that do not fit in the record, or take none of its bytes, would let a
// one-byte record carry every column: millions of rows from a few bytes of input.
TEST(DbfReaderErrors, FieldsMustFitInTheRecord) {
  // Flag plus 2 + 4 + 1 gives 8 bytes, the smallest record length these fields fit in.
  const std::vector<FieldSpec> fields{{"A", 'C', 2}, {"B", 'N', 4}, {"C", 'L', 1}};
  struct Case {
    const char* what;
    std::vector<FieldSpec> fields;
    std::optional<std::uint16_t> record_length;
    std::string detail;  // empty: read
  } cases[] = {
      {"flag plus fields exactly", fields, 8, ""},
      {"room left after the fields", fields, 12, ""},
      {"one byte short", fields, 7,
       "Tamanho do registro DBF (7 bytes) menor que o marcador de exclusão mais os campos (8 bytes)"},
      {"the flag alone", fields, 1,
       "Tamanho do registro DBF (1 bytes) menor que o marcador de exclusão mais os campos (8 bytes)"},
      {"a field of length zero", {{"A", 'C', 2}, {"VAZIO", 'N', 0}}, std::nullopt, "Campo DBF 'VAZIO' com tamanho zero"},
      {"a zero-length field in spare room", {{"A", 'C', 2}, {"VAZIO", 'C', 0}}, 8, "Campo DBF 'VAZIO' com tamanho zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbfImage image{c.fields, {}};
    image.record_length = c.record_length;
    // Without a declared record length, the image width is 1 + 2 + 0 = 3, so records of three
    // bytes still match it.
    const std::uint16_t width = c.record_length.value_or(3);
    for (int i = 0; i < 3; ++i) image.records.push_back(" " + std::string(width - 1, '1'));
    auto result = read_dbf(image.bytes());
    if (c.detail.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().display();
      EXPECT_EQ((*result)->num_rows(), 3);
    } else {
      ASSERT_FALSE(result.ok());
      // Compares the whole CoreError, kind and detail together.
      EXPECT_EQ(result.error(), CoreError::tabular_decoding(c.detail));
    }
  }
}

// Whatever the header declares, the columns cost a bounded multiple of the
// record bytes present: the narrowest fields of each kind, and text whose
// bytes decode to three UTF-8 bytes each.
TEST(DbfReaderRecords, ColumnMemoryIsProportionalToTheRecords) {
  std::vector<FieldSpec> narrow;
  for (char type : {'N', 'F', 'D', 'L', 'C'}) {
    // 100 one-byte fields, 20 of each type letter, the narrowest case for each column kind.
    for (int i = 0; i < 20; ++i) narrow.push_back({std::string(1, type) + std::to_string(i), type, 1});
  }
  std::vector<FieldSpec> with_decimals{{"V", 'N', 1, 1}, {"W", 'N', 1, 2}};
  struct Case {
    const char* what;
    std::vector<FieldSpec> fields;
    char value;
    std::uint8_t driver;
  } cases[] = {
      {"one-byte fields of every kind", narrow, '7', 0x00},
      {"one-byte fields, all null", narrow, ' ', 0x00},
      {"numbers with decimals", with_decimals, '1', 0x00},
      {"Windows-1252 euro signs", {{"T", 'C', 1}, {"U", 'C', 3}}, '\x80', 0x57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbfImage image{c.fields, {}, c.driver};
    std::size_t width = 1;
    for (const auto& f : c.fields) width += f.length;
    // 5000 identical records, every field byte set to the case's value, under a declared count of
    // four billion.
    image.records.assign(5000, " " + std::string(width - 1, c.value));
    image.declared_records = 4'000'000'000u;
    const auto bytes = image.bytes();
    arrow::ProxyMemoryPool pool(arrow::default_memory_pool());
    auto result = read_dbf(bytes, &pool);
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ((*result)->num_rows(), 5000);
    // Peak pool use may be at most 16 bytes per input byte plus 64 KiB, whatever the declared
    // count.
    EXPECT_LE(pool.max_memory(), static_cast<int64_t>(16 * bytes.size() + 64 * 1024));
  }
}

TEST(DbfReaderRecords, EmptyTableHasColumnsAndNoRows) {
  DbfImage image{{{"A", 'C', 3}, {"B", 'D', 8}}, {}};
  auto batch = read_ok(image.bytes());
  EXPECT_EQ(batch->num_rows(), 0);
  EXPECT_EQ(batch->num_columns(), 2);
  // Columns typed from the descriptors exist even with zero rows, and the empty arrays still
  // validate.
  EXPECT_TRUE(batch->ValidateFull().ok());
}

// --- field projection --------------------------------------------------------

TEST(DbfReaderProjection, WantedFieldsInFileOrderAndRowsKept) {
  // The name "A" appears twice; the second record is deleted and the third holds blanks and '?',
  // which read as nulls.
  std::vector<FieldSpec> fields{{"A", 'C', 3}, {"B", 'N', 4}, {"C", 'D', 8}, {"A", 'C', 2}, {"E", 'L', 1}};
  DbfImage image{fields, {record(fields, {"x", "7", "20220314", "y", "T"}),
                          record(fields, {"z", "8", "20220315", "w", "F"}, '*'),
                          record(fields, {"q", "9", "", "", "?"})}};
  const auto bytes = image.bytes();
  auto full = read_ok(bytes);
  ASSERT_NE(full, nullptr);

  struct Case {
    std::vector<std::string> wanted;
    std::vector<int> columns;  // indices into the full batch
  };
  // Each case lists indices into the full batch; the expected batch reuses those columns, so a
  // projection must match them in types and values, not just in names.
  for (const Case& c : std::vector<Case>{
           {{"E", "B"}, {1, 4}},      // file order, not the order asked
           {{"A"}, {0, 3}},           // every field of a repeated name
           {{"C", "NOPE"}, {2}},      // a name the table lacks is no column
           {{"a", "b"}, {}},          // names are exact
           {{}, {}},
       }) {
    auto projected = read_dbf_fields(bytes, c.wanted);
    ASSERT_TRUE(projected.ok()) << projected.error().display();
    std::vector<std::shared_ptr<arrow::Field>> schema;
    arrow::ArrayVector columns;
    for (int i : c.columns) schema.push_back(full->schema()->field(i)), columns.push_back(full->column(i));
    auto expected = arrow::RecordBatch::Make(arrow::schema(schema), full->num_rows(), columns);
    EXPECT_EQ((*projected)->num_rows(), 2);
    EXPECT_TRUE((*projected)->Equals(*expected)) << (*projected)->ToString();
    EXPECT_TRUE((*projected)->ValidateFull().ok());
  }

  // Structural faults are the table's own, whatever is wanted.
  const std::vector<std::string> wanted{"A"};
  // A 20-byte prefix is rejected as truncated before any wanted name is looked at.
  auto truncated = read_dbf_fields(std::span(bytes).first(20), wanted);
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().detail(), "Cabeçalho DBF truncado: tamanho 20 bytes (mínimo exigido: 32)");
  DbfImage no_fields{{}, {}};
  // A table with no descriptors fails here as it does in read_dbf.
  EXPECT_FALSE(read_dbf_fields(no_fields.bytes(), wanted).ok());
}

TEST(DbfReaderProjection, RealTableProjectsToTheSameValues) {
  auto sih = testing::exploded_real_file("RDAC2203");
  // An empty result means the file was missing or did not decompress.
  ASSERT_FALSE(sih.empty());
  auto full = read_ok(sih);
  const std::vector<std::string> wanted{"VAL_TOT", "N_AIH", "DT_INTER", "MORTE"};
  auto projected = read_dbf_fields(sih, wanted);
  ASSERT_TRUE(projected.ok());
  ASSERT_EQ((*projected)->num_columns(), 4);
  EXPECT_EQ((*projected)->num_rows(), full->num_rows());
  for (int i = 0; i < 4; ++i) {
    const auto& name = (*projected)->schema()->field(i)->name();
    EXPECT_TRUE((*projected)->column(i)->Equals(*full->GetColumnByName(name))) << name;
  }
  // VAL_TOT was asked for first, but N_AIH comes earlier in the file, so it leads.
  EXPECT_EQ((*projected)->schema()->field(0)->name(), "N_AIH");
}

// --- schema ------------------------------------------------------------------

TEST(DbfReaderSchema, TypeLetterChoosesColumnType) {
  // N with no decimals becomes int64 and N with decimals becomes float64. F becomes float64 even
  // with 0 decimals. D, L, C and M map to date32, boolean and utf8, and the unknown letter X falls
  // back to utf8.
  std::vector<FieldSpec> fields{{"N0", 'N', 5}, {"N2", 'N', 6, 2}, {"F", 'F', 8, 0}, {"D", 'D', 8},
                                {"L", 'L', 1},  {"C", 'C', 4},     {"M", 'M', 10},   {"X", 'X', 3}};
  DbfImage image{fields, {record(fields, {})}};
  auto schema = read_ok(image.bytes())->schema();
  auto expected = arrow::schema({arrow::field("N0", arrow::int64()), arrow::field("N2", arrow::float64()),
                                 arrow::field("F", arrow::float64()), arrow::field("D", arrow::date32()),
                                 arrow::field("L", arrow::boolean()), arrow::field("C", arrow::utf8()),
                                 arrow::field("M", arrow::utf8()), arrow::field("X", arrow::utf8())});
  EXPECT_TRUE(schema->Equals(*expected, /*check_metadata=*/true)) << schema->ToString();
  // No metadata is attached to the schema.
  EXPECT_EQ(schema->metadata(), nullptr);
}

TEST(DbfReaderSchema, NamesAreCutTrimmedAndDecoded) {
  // A name ends at its first NUL or blank, so "AB CD" becomes "AB"; two empty names are kept as
  // duplicate columns.
  std::vector<FieldSpec> fields{{std::string("NOME") + std::string(7, '\0'), 'C', 1},
                                {"AB CD", 'C', 1},
                                {"", 'C', 1},
                                {"", 'C', 1},
                                {"\xA0X\xA0", 'C', 1},       // Windows-1252 no-break spaces trimmed
                                {"A\xC7\xC3O", 'C', 1},      // AÇÃO in Windows-1252
                                {"ABCDEFGHIJKL", 'C', 1}};   // only 11 bytes are the name
  // This driver byte is the one the text tests below read as Windows-1252.
  DbfImage image{fields, {record(fields, {})}, 0x58};
  auto schema = read_ok(image.bytes())->schema();
  EXPECT_THAT(schema->field_names(), ::testing::ElementsAre("NOME", "AB", "", "", "X", "AÇÃO", "ABCDEFGHIJK"));

  image.language_driver = 0x02;  // CP850: 0x80 is Ç, 0xB5 is Á
  image.fields = {{"\x80\xB5", 'C', 1}};
  image.records = {record(image.fields, {})};
  EXPECT_EQ(read_ok(image.bytes())->schema()->field(0)->name(), "ÇÁ");

  image.language_driver = 0x00;  // no code page: valid UTF-8 kept, anything else Windows-1252
  image.fields = {{"S\xC3\x83O", 'C', 1}, {"S\xC3O", 'C', 1}};
  image.records = {record(image.fields, {})};
  EXPECT_THAT(read_ok(image.bytes())->schema()->field_names(), ::testing::ElementsAre("SÃO", "SÃO"));
}

// --- value parsing -----------------------------------------------------------

TEST(DbfReaderValues, Text) {
  // An 8-byte field pads each value with spaces. Leading blanks are kept and trailing whitespace,
  // including tab, CR and LF, is trimmed. An embedded NUL survives, and a value that is all
  // whitespace is null.
  auto column = single_column({"T", 'C', 8},
                              {"  ABC  ", "        ", "A\tB\r\n", std::string("ab\0", 3), "x", "\x0b\x0c", "  y"});
  EXPECT_THAT(texts_of(column), ::testing::ElementsAre("  ABC", std::nullopt, "A\tB", std::string("ab\0", 3), "x",
                                                       std::nullopt, "  y"));
}

TEST(DbfReaderValues, IntegerWithoutDecimals) {
  using V = std::optional<int64_t>;
  struct Case {
    std::string raw;
    V expected;
  } cases[] = {
      {"  -12  ", -12},
      {"+7", 7},
      {"0", 0},
      {"00000000000000000001", 1},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"12.0", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1e3", std::nullopt},
      {"1 2", std::nullopt},
      {"--1", std::nullopt},
      {"", std::nullopt},
      {"\xC2\xA0" "42\xE3\x80\x80", 42},  // Unicode spaces trimmed
      {"\xA0" "42", std::nullopt},         // not UTF-8
      {"\t5\n", 5},
  };
  std::vector<std::string> raws;
  std::vector<V> expected;
  for (const auto& c : cases) raws.push_back(c.raw), expected.push_back(c.expected);
  // A width of 20 fits the twenty-digit "…0001". Both int64 limits parse exactly, and one past the
  // maximum is null rather than wrapped. A decimal point, an exponent, an inner blank, a doubled
  // sign or a lone sign also give null.
  EXPECT_EQ(values_of<arrow::Int64Array>(single_column({"N", 'N', 20}, raws)), expected);
}

TEST(DbfReaderValues, RealNumbers) {
  using V = std::optional<double>;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string raw;
    V expected;
  } cases[] = {
      {"   3.14", 3.14}, {"3,14", std::nullopt}, {"1e3", 1000.0},   {"-2.5E-1", -0.25}, {"+.5", 0.5},
      {"5.", 5.0},       {".", std::nullopt},    {"1e", std::nullopt}, {"e5", std::nullopt}, {"inf", inf},
      {"-Infinity", -inf}, {"1e400", inf},       {"-1e400", -inf},    {"1e-400", 0.0},    {"0x10", std::nullopt},
      {"nan(1)", std::nullopt}, {"infinit", std::nullopt}, {"", std::nullopt}, {"1.5.2", std::nullopt},
      {"12", 12.0},
  };
  std::vector<std::string> raws;
  std::vector<V> expected;
  for (const auto& c : cases) raws.push_back(c.raw), expected.push_back(c.expected);
  // The same cases run for N with decimals and F with none. A comma decimal separator, hex, nan
  // with a payload and the partial "infinit" are null. Overflow gives ±infinity and underflow
  // gives 0.
  for (FieldSpec field : {FieldSpec{"N", 'N', 12, 2}, FieldSpec{"F", 'F', 12, 0}}) {
    EXPECT_EQ(values_of<arrow::DoubleArray>(single_column(field, raws)), expected) << field.type;
  }
  // NaN is accepted in any case and with a sign.
  auto nan = values_of<arrow::DoubleArray>(single_column({"F", 'F', 5}, {"NaN", "-nAn"}));
  ASSERT_TRUE(nan[0] && nan[1]);
  EXPECT_TRUE(std::isnan(*nan[0]) && std::isnan(*nan[1]));
}

TEST(DbfReaderValues, RealNumbersRoundLikeStrtod) {
  // Random decimals of every digit count and scale, read as strtod reads them.
  std::mt19937_64 random(7);
  std::vector<std::string> raws;
  for (int i = 0; i < 3000; ++i) {
    // Takes a prefix of 1 to 17 digits, places the point anywhere from before the first digit to
    // after the last, and adds a minus sign one time in four.
    std::string digits = std::to_string(random() % 100000000000000000ull).substr(0, 1 + random() % 17);
    std::size_t point = random() % (digits.size() + 1);
    std::string raw = (random() % 4 == 0 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    // "." and "-." would parse as null, so they are replaced with "0".
    if (raw == "." || raw == "-.") raw = "0";
    raws.push_back(raw);
  }
  auto values = values_of<arrow::DoubleArray>(single_column({"N", 'N', 20, 4}, raws));
  for (std::size_t i = 0; i < raws.size(); ++i) {
    ASSERT_TRUE(values[i].has_value()) << raws[i];
    // Exact equality: the parser must round every decimal to the same double as strtod.
    EXPECT_EQ(*values[i], std::strtod(raws[i].c_str(), nullptr)) << raws[i];
  }
}

TEST(DbfReaderValues, Dates) {
  using V = std::optional<int32_t>;
  struct Case {
    std::string raw;
    V expected;
  } cases[] = {
      {"20230115", 19372},  {"19691231", -1},          {"19700101", 0},          {"2023011", std::nullopt},
      {"20230230", std::nullopt}, {"00000000", std::nullopt}, {" 20230115 ", 19372}, {"20240229", 19782},
      {"19000229", std::nullopt}, {"20001301", std::nullopt}, {"2023 1 5", 19362},  {"-001 1 1", -719893},
      {"2023-1-5", std::nullopt}, {"abcdefgh", std::nullopt}, {"", std::nullopt},   {"20230115X", std::nullopt},
      {"\xC2\xA0" "20230115", 19372},
  };
  std::vector<std::string> raws;
  std::vector<V> expected;
  for (const auto& c : cases) raws.push_back(c.raw), expected.push_back(c.expected);
  // Date32 counts days from 1970-01-01, so 19700101 is 0, 19691231 is -1 and 20230115 is 19372.
  // Blanks inside the digits parse ("2023 1 5" is 10 days before 20230115, 19362), but dashes, a
  // wrong length or an impossible date such as 19000229 or month 13 give null.
  EXPECT_EQ(values_of<arrow::Date32Array>(single_column({"D", 'D', 10}, raws)), expected);
}

TEST(DbfReaderValues, Logicals) {
  using V = std::optional<bool>;
  auto column = single_column({"L", 'L', 3}, {"T", " y", "Yes", "n", "?", "", "t", "F", "Y", "N", "\tT"});
  // Only the first byte decides: T, t, Y, y (so "Yes") are true and F, N, n are false. A leading
  // space is trimmed, but a leading tab is not, so "\tT" is null like '?' and blank.
  EXPECT_EQ(values_of<arrow::BooleanArray>(column),
            (std::vector<V>{true, true, true, false, std::nullopt, std::nullopt, true, false, true, false,
                            std::nullopt}));
}

// --- text code pages ---------------------------------------------------------

TEST(DbfReaderText, LanguageDriverNamesTheCodePage) {
  // The driver is the byte at header offset 29. A driver that names a code page always decodes
  // single bytes. Driver 0x00 keeps valid UTF-8 and decodes anything else as Windows-1252.
  struct Case {
    std::uint8_t driver;
    std::string raw;
    std::optional<std::string> expected;
  } cases[] = {
      {0x58, "ESF \xC1UREA", "ESF ÁUREA"},
      {0x58, "JO\xC3O\xA0\xA0", "JOÃO"},          // trailing no-break spaces trimmed
      {0x58, "\x80 \x81 \x9F", "€ \u0081 Ÿ"},      // an undefined byte keeps its Latin-1 reading
      {0x03, "\x80", "€"},
      {0x57, "\xE7\xE3", "çã"},
      {0x02, "\xB5GUA", "ÁGUA"},                  // CP850
      {0x02, "S\xC7O\xFF", "SÃO"},                // CP850: 0xC7 Ã, 0xFF no-break space
      {0x01, "\x80\x82\xA4", "Çéñ"},              // CP437
      {0x01, "\xC4\xB3", "─│"},                   // CP437 box drawing: three UTF-8 bytes each
      {0x58, "\xC3\x83", "Ã\u0192"},              // a named code page is applied even to UTF-8-looking bytes
      {0x00, "S\xC3\x83O PAULO", "SÃO PAULO"},    // no code page named: valid UTF-8 kept
      {0x00, "S\xC3O PAULO", "SÃO PAULO"},        // ... anything else read as Windows-1252
      {0x35, "\xC9\xC9", "ÉÉ"},                   // an unknown driver names no code page
      {0x00, "AB\xC2\xA0", "AB"},                 // UTF-8 no-break space trimmed
      {0x00, "\xC2\xA0\xC2\xA0", std::nullopt},
      {0x00, "\xA0\xA0", std::nullopt},           // Windows-1252 no-break spaces only
  };
  for (const auto& c : cases) {
    // The 12-byte field pads each raw value with spaces, which are then trimmed.
    auto texts = texts_of(single_column({"T", 'C', 12}, {c.raw}, c.driver));
    EXPECT_EQ(texts[0], c.expected) << "driver " << int(c.driver) << " raw " << c.raw;
  }
}

TEST(DbfReaderText, NoByteIsLost) {
  // Every non-space byte of every supported single-byte code page becomes one character.
  std::string all;
  // Takes every byte from 0x21 to 0xFF, that is 223 bytes, skipping the control range and the
  // plain space.
  for (int b = 0x21; b < 0x100; ++b) all.push_back(static_cast<char>(b));
  all.push_back('Z');  // keeps a trailing no-break space from being trimmed
  for (std::uint8_t driver : {0x01, 0x02, 0x03, 0x24, 0x26, 0x58, 0x64, 0xC8, 0xC9, 0x00}) {
    auto text = texts_of(single_column({"T", 'C', 250}, {all}, driver))[0];
    ASSERT_TRUE(text.has_value());
    std::size_t characters = 0;
    // Counts code points by skipping UTF-8 continuation bytes (top bits 10), so each input byte
    // must produce exactly one character.
    for (unsigned char c : *text) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size()) << "driver " << int(driver);
  }
}

TEST(DbfReaderText, NonAsciiTextTakesItsDecodedSize) {
  // Every byte expands to three UTF-8 bytes: the data outgrows rows * field length.
  std::vector<std::string> values(300, std::string(40, '\xC4'));
  // 300 values of 40 bytes produce 36,000 UTF-8 bytes from 12,000 raw ones, so the string buffer
  // cannot be sized by rows times field length.
  auto texts = texts_of(single_column({"T", 'C', 40}, values, 0x01));
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "─";
  for (const auto& t : texts) ASSERT_EQ(t, expected);
}

// --- real DATASUS tables ------------------------------------------------------

struct RealTable {
  const char* stem;
  int64_t rows;
  int columns;
};

class DbfReaderRealFiles : public ::testing::TestWithParam<RealTable> {};

TEST_P(DbfReaderRealFiles, RowCountsAreDeclaredMinusDeleted) {
  auto bytes = testing::exploded_real_file(GetParam().stem);
  ASSERT_FALSE(bytes.empty());
  // bytes[7] is cast before shifting by 24, because after integer promotion a byte of 0x80 or more
  // would shift into the sign bit of int.
  std::uint32_t declared = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
  std::uint16_t header = bytes[8] | (bytes[9] << 8), width = bytes[10] | (bytes[11] << 8);
  int64_t deleted = 0;
  // Reads the flag byte of each declared record at header + i × width, which assumes every
  // declared record is present in these files.
  for (std::uint32_t i = 0; i < declared; ++i) deleted += bytes[header + std::size_t(i) * width] == '*';
  auto batch = read_ok(bytes);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->num_rows(), int64_t(declared) - deleted);
  EXPECT_EQ(batch->num_rows(), GetParam().rows);
  EXPECT_EQ(batch->num_columns(), GetParam().columns);
  EXPECT_TRUE(batch->ValidateFull().ok());
}

// The lambda names each instance after its file stem, so a failure shows which table broke.
INSTANTIATE_TEST_SUITE_P(Datasus, DbfReaderRealFiles,
                         ::testing::Values(RealTable{"RDAC2203", 4185, 113}, RealTable{"RDRR9504", 586, 41},
                                           RealTable{"DORR2022", 3198, 87}, RealTable{"DNAP2019", 15356, 61},
                                           RealTable{"HANTBR20", 516, 108}, RealTable{"ZIKABR21", 19090, 38},
                                           RealTable{"PAAP0607", 6481, 28}, RealTable{"STAP0510", 264, 200},
                                           RealTable{"sids", 100, 14}, RealTable{"storm", 100, 6}),
                         [](const auto& info) { return std::string(info.param.stem); });

// Values read by dbfread from the same files, first and last rows.
TEST(DbfReaderRealValues, MatchAnIndependentReader) {
  auto sih = testing::exploded_real_file("RDAC2203");
  auto storm = testing::exploded_real_file("storm");
  auto sinan = testing::exploded_real_file("HANTBR20");
  ASSERT_FALSE(sih.empty() || storm.empty() || sinan.empty());

  auto batch = read_ok(sih);
  auto text = [&](const char* name, int64_t row) {
    return texts_of(batch->GetColumnByName(name))[row];
  };
  auto number = [&](const char* name, int64_t row) -> std::optional<double> {
    auto column = batch->GetColumnByName(name);
    if (column->type_id() == arrow::Type::INT64) {
      auto v = values_of<arrow::Int64Array>(column)[row];
      return v ? std::optional<double>(double(*v)) : std::nullopt;
    }
    return values_of<arrow::DoubleArray>(column)[row];
  };
  EXPECT_EQ(text("N_AIH", 0), "1222100114170");
  EXPECT_EQ(text("DT_INTER", 0), "20220314");
  EXPECT_EQ(text("MUNIC_RES", 0), "120005");
  EXPECT_EQ(text("DIAG_PRINC", 0), "B029");
  // Exact double equality: the parsed value must equal the double nearest to the literal.
  EXPECT_EQ(number("VAL_TOT", 0), 209.42);
  EXPECT_EQ(number("DIAS_PERM", 0), 3);
  EXPECT_EQ(number("MORTE", 0), 0);
  EXPECT_EQ(number("IDADE", 0), 74);
  EXPECT_EQ(text("N_AIH", 4184), "1222100121440");
  EXPECT_EQ(text("DIAG_PRINC", 4184), "O922");
  EXPECT_EQ(number("VAL_TOT", 4184), 234.3);
  EXPECT_EQ(number("DIAS_PERM", 4184), 10);

  batch = read_ok(storm);
  EXPECT_EQ(values_of<arrow::Date32Array>(batch->GetColumnByName("BEGIN_DATE"))[0], 4546);   // 1982-06-13
  EXPECT_EQ(values_of<arrow::Date32Array>(batch->GetColumnByName("BEGIN_DATE"))[99], 13685); // 2007-06-21
  EXPECT_EQ(texts_of(batch->GetColumnByName("COUNTYNAME"))[99], "COVINGTON");
  EXPECT_EQ(values_of<arrow::DoubleArray>(batch->GetColumnByName("INJURIES"))[0], 15.0);

  batch = read_ok(sinan);
  EXPECT_EQ(values_of<arrow::Date32Array>(batch->GetColumnByName("DT_NOTIFIC"))[0], 18334);  // 2020-03-13
  EXPECT_EQ(values_of<arrow::Date32Array>(batch->GetColumnByName("DT_SIN_PRI"))[515], 18312); // 2020-02-20
  EXPECT_EQ(texts_of(batch->GetColumnByName("ID_MUNICIP"))[515], "421390");
}

}  // namespace
}  // namespace vantora
