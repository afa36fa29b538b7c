// The mortality (SIM), live-birth (SINASC) and notifiable-disease (SINAN) adapters:
// their mappings on crafted raw tables, one canonical column per case, and the real
// DORR2022, DNAP2019, HANTBR20 and ZIKABR21 files decoded and mapped whole.

#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::raw_table;
using testing::RawColumn;

const auto kText = arrow::utf8();
const auto kInt = arrow::int64();
const auto kDate = arrow::date32();

// Any id other than the SIM and SINASC ids falls through to the SINAN adapter. The cast yields
// null if the made source is not a MappedSource, so a caller dereferencing the result relies on
// all three being mapped sources.
std::shared_ptr<const MappedSource> source(std::string_view id) {
  SourcePtr made = id == "datasus.sim"      ? make_sim_source()
                   : id == "datasus.sinasc" ? make_sinasc_source()
                                            : make_sinan_source();
  return std::dynamic_pointer_cast<const MappedSource>(made);
}

struct SchemaCase {
  std::string_view id;
  arrow::FieldVector fields;
};

// Pins each adapter's output schema field by field: name, type, nullability and order. Changing a
// canonical column's position or type anywhere breaks this test before the mapping tests.
TEST(VitalNotificationsSchema, CanonicalFieldsInOrder) {
  // Builds one field from name, type and nullability, so each schema below reads as a flat list.
  const auto f = [](std::string name, std::shared_ptr<arrow::DataType> type, bool nullable) {
    return arrow::field(std::move(name), std::move(type), nullable);
  };
  // Identifiers, the country, jurisdictions and the event, birth or notification date are
  // non-nullable in every schema. Defaults stand in for them when the raw field is missing or
  // unreadable.
  const SchemaCase cases[] = {
      {"datasus.sim",
       {f("record_id", kText, false), f("country_iso3", kText, false), f("jurisdiction_code", kText, false),
        f("h3_index_res8", arrow::uint64(), true), f("event_date", kDate, false),
        f("underlying_cause_icd10", kText, true), f("underlying_cause_icd11", kText, true),
        f("age_years", arrow::uint16(), true), f("age_days", arrow::uint16(), true), f("age_band", kText, true),
        f("sex", kText, true),
        f("race_ethnicity", kText, true), f("maternal_death", arrow::boolean(), true)}},
      {"datasus.sinasc",
       {f("record_id", kText, false), f("country_iso3", kText, false), f("jurisdiction_code", kText, false),
        f("h3_index_res8", arrow::uint64(), true), f("birth_date", kDate, false),
        f("birth_weight_grams", arrow::uint16(), true), f("gestational_weeks", arrow::uint8(), true),
        f("apgar_1min", arrow::uint8(), true), f("apgar_5min", arrow::uint8(), true), f("sex", kText, true),
        f("race_ethnicity", kText, true), f("mother_age_years", arrow::uint8(), true),
        f("delivery_type", kText, true), f("congenital_anomaly", arrow::boolean(), true)}},
      {"datasus.sinan",
       {f("notification_id", kText, false), f("disease_code", kText, false), f("notification_date", kDate, false),
        f("symptom_onset_date", kDate, true), f("patient_municipality", kText, false),
        f("notification_municipality", kText, false), f("h3_index_res8", arrow::uint64(), true),
        f("age_years", arrow::uint16(), true), f("age_days", arrow::uint16(), true), f("age_band", kText, true),
        f("sex", kText, true),
        f("diagnostic_criterion", kText, true),
        f("case_classification", kText, true), f("closure_outcome", kText, true)}},
  };
  for (const auto& c : cases) {
    auto schema = source(c.id)->schema();
    // With check_metadata set, any metadata attached to a field or to the schema must also match,
    // not only names and types.
    EXPECT_TRUE(schema->Equals(*arrow::schema(c.fields), /*check_metadata=*/true)) << c.id << ": "
                                                                                   << schema->ToString();
  }
}

// One raw field in, one canonical column out: the other columns take their defaults.
struct ColumnCase {
  // Selects the adapter through source().
  std::string_view id;
  // The only raw column of the table; its values are given as JSON in its own Arrow type.
  RawColumn raw;
  // The canonical column that is compared; every other output column is ignored here.
  std::string column;
  // Nulls written here must come out as nulls, and defaults as their default values.
  std::string expected;  // JSON array in the canonical column's type
};

// Dates as days since 1970-01-01: 2022-04-03 is 19085, 2022-12-31 19357, 2019-05-06
// 18022, 2020-02-29 18321, 2020-03-08 18329.
const ColumnCase kColumnCases[] = {
    // SIM
    {"datasus.sim", {"NUMERODO", kText, R"(["0123", null, "  "])"}, "record_id", R"(["0123", "SIM_1", "SIM_2"])"},
    {"datasus.sim", {"CODMUNRES", kText, R"(["355030", " 3550308 ", "12A005", null])"}, "jurisdiction_code",
     R"(["3550308", "3550308", "0000000", "0000000"])"},
    {"datasus.sim", {"DTOBITO", kText, R"(["03042022", " 31122022 ", "31022022", "20220403", "3042022", null])"},
     "event_date", "[19085, 19357, 0, 0, 0, 0]"},
    {"datasus.sim", {"DTOBITO", kDate, "[19085, null]"}, "event_date", "[19085, 0]"},
    {"datasus.sim", {"CAUSABAS", kText, R"([null, " I219 ", "A419"])"}, "underlying_cause_icd10",
     R"(["R99", "I219", "A419"])"},
    {"datasus.sim",
     {"IDADE", kText, R"(["435", "501", "210", "4AB", "5AB", "35", "4350", null, "4+7", " 444 ", "\u00e95", "4-1", "000"])"},
     "age_years", "[35, 101, 0, 0, 100, null, null, null, 7, 44, 0, 0, 0]"},
    {"datasus.sim", {"IDADE", kInt, "[435]"}, "age_years", "[null]"},
    {"datasus.sim", {"SEXO", kText, R"(["1", "2", "0", "M", "F", "m", "12", null])"}, "sex",
     R"(["M", "F", "U", "M", "F", "U", "U", "U"])"},
    {"datasus.sim", {"RACACOR", kText, R"(["4", "6", "44", "5", " 1 ", null])"}, "race_ethnicity",
     R"(["Parda", null, null, "Indígena", "Branca", null])"},
    // Maternal by the underlying cause: O00-O95, O98-O99, A34, F53; late maternal deaths
    // (O96, O97) are not maternal deaths.
    {"datasus.sim",
     {"CAUSABAS", kText, R"(["O149", "O00", "O959", "O960", "O97", "O98", " O998 ", "A34", "F53", "F530", "A35", "N99", "P00", "O", null])"},
     "maternal_death", "[true, true, true, false, false, true, true, true, true, true, false, false, false, false, false]"},
    // A maternal-death flag is no field of any DO layout.
    {"datasus.sim", {"OBITOMATER", kText, R"(["1", "2"])"}, "maternal_death", "[false, false]"},
    // Under one year: minutes and hours (as whole days), days, months at 30.4375 days.
    {"datasus.sim",
     {"IDADE", kText, R"(["010", "123", "124", "210", "299", "301", "311", "312", "435", "501", "4AB", "2AB", "999", null])"},
     "age_days", "[0, 0, 1, 10, 99, 30, 334, null, null, null, null, null, null, null]"},
    // SINASC
    {"datasus.sinasc", {"NUMERODN", kText, R"([null, "77"])"}, "record_id", R"(["SINASC_0", "77"])"},
    {"datasus.sinasc", {"DTNASC", kText, R"(["06052019", "29022020", "29022019", "2019-05-06"])"}, "birth_date",
     "[18022, 18321, 0, 0]"},
    {"datasus.sinasc", {"PESO", kText, R"(["3250", "70000", "-5", " 0980 ", "3250.5", null])"},
     "birth_weight_grams", "[3250, null, null, 980, null, null]"},
    {"datasus.sinasc", {"PESO", kInt, "[3250, -1, 65535, 65536]"}, "birth_weight_grams",
     "[3250, null, 65535, null]"},
    {"datasus.sinasc", {"SEMAGESTAC", kText, R"(["38", "300", "255", "+40"])"}, "gestational_weeks",
     "[38, null, 255, 40]"},
    {"datasus.sinasc", {"APGAR1", kText, R"(["09", "x"])"}, "apgar_1min", "[9, null]"},
    {"datasus.sinasc", {"APGAR5", kText, R"(["10", null])"}, "apgar_5min", "[10, null]"},
    {"datasus.sinasc", {"IDADEMAE", kText, R"(["16", "256"])"}, "mother_age_years", "[16, null]"},
    {"datasus.sinasc", {"PARTO", kText, R"(["1", "2", "9", " 2 ", "12", null])"}, "delivery_type",
     R"(["Vaginal", "Cesáreo", null, "Cesáreo", null, null])"},
    {"datasus.sinasc", {"IDANOMAL", kText, R"(["1", "2", "9", null])"}, "congenital_anomaly",
     "[true, false, false, false]"},
    {"datasus.sinasc", {"SEXO", kText, R"(["2", "0"])"}, "sex", R"(["F", "U"])"},
    {"datasus.sinasc", {"RACACOR", kText, R"(["3", "2"])"}, "race_ethnicity", R"(["Amarela", "Preta"])"},
    // SINAN
    {"datasus.sinan", {"NU_NOTIFIC", kText, R"(["1234567", ""])"}, "notification_id", R"(["1234567", "SINAN_1"])"},
    {"datasus.sinan", {"ID_AGRAVO", kText, R"([null, "A92.0", " A988 "])"}, "disease_code",
     R"(["A90", "A92.0", "A988"])"},
    {"datasus.sinan", {"DT_NOTIFIC", kDate, "[18329, null]"}, "notification_date", "[18329, 0]"},
    {"datasus.sinan", {"DT_SIN_PRI", kDate, "[18329, null]"}, "symptom_onset_date", "[18329, null]"},
    {"datasus.sinan", {"DT_SIN_PRI", kText, R"(["20200308", "08032020"])"}, "symptom_onset_date", "[null, null]"},
    {"datasus.sinan", {"ID_MN_RESI", kText, R"(["355030", "3550309"])"}, "patient_municipality",
     R"(["3550308", "0000000"])"},
    {"datasus.sinan", {"ID_MUNICIP", kText, R"(["120005", null])"}, "notification_municipality",
     R"(["1200054", "0000000"])"},
    // NU_IDADE_N: unit digit (1 hours, 2 days, 3 months, 4 years), then the amount.
    {"datasus.sinan", {"NU_IDADE_N", kInt, "[4035, 4041, 3008, 3018, 2000, 2400, 1048, 4000, 5010, 999, 70000, -1, null]"},
     "age_years", "[35, 41, 0, 1, 0, 1, 0, 0, null, null, null, null, null]"},
    {"datasus.sinan", {"NU_IDADE_N", kInt, "[4035, 3008, 3018, 2000, 2364, 1048, 4000, 5010]"}, "age_days",
     "[null, 243, null, 0, 364, 2, null, null]"},
    {"datasus.sinan", {"NU_IDADE_N", kText, R"(["4035", "3011"])"}, "age_years", "[35, 0]"},
    // Before 2007 the closing fields were CON_CRITER, CON_CLASSI and CON_EVOLUC.
    {"datasus.sinan", {"CON_CRITER", kText, R"(["1", " "])"}, "diagnostic_criterion", R"(["1", null])"},
    {"datasus.sinan", {"CON_CLASSI", kText, R"(["2", null])"}, "case_classification", R"(["2", null])"},
    {"datasus.sinan", {"CON_EVOLUC", kText, R"(["3", null])"}, "closure_outcome", R"(["3", null])"},
    {"datasus.sinan", {"CS_SEXO", kText, R"(["I", null, " F "])"}, "sex", R"(["I", "U", "F"])"},
    {"datasus.sinan", {"CRITERIO", kText, R"(["  ", "1", null])"}, "diagnostic_criterion", R"([null, "1", null])"},
    {"datasus.sinan", {"CLASSI_FIN", kText, R"([" 10 ", ""])"}, "case_classification", R"(["10", null])"},
    {"datasus.sinan", {"EVOLUCAO", kText, R"(["2", null])"}, "closure_outcome", R"(["2", null])"},
};

// Each case is a one-column raw table. For example, SIM CODMUNRES with "355030" comes out as
// "3550308": a six-digit code gains a seventh digit. "12A005" and null fall back to "0000000".
TEST(VitalNotificationsMapping, OneRawFieldPerCase) {
  for (const auto& c : kColumnCases) {
    // Without this trace a failure inside the loop would not say which of the many cases broke.
    SCOPED_TRACE(std::string(c.id) + " " + c.raw.name + " " + c.raw.values);
    auto adapter = source(c.id);
    // No file name is passed, so the adapters read the raw names as the current layouts.
    auto batch = adapter->normalise_table(*raw_table({c.raw}));
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    // ValidateFull checks buffers and offsets too, not only lengths, so a column built with a
    // wrong buffer fails here before the comparison.
    ASSERT_TRUE((*batch)->ValidateFull().ok());
    auto got = (*batch)->GetColumnByName(c.column);
    ASSERT_NE(got, nullptr);
    // The expected array takes the produced column's type. A type mismatch is therefore caught by
    // the schema test, not here.
    auto want = array_of(got->type(), c.expected);
    EXPECT_TRUE(got->Equals(*want)) << "got " << got->ToString() << "\nwanted " << want->ToString();
  }
}

// Layouts of earlier years: several raw fields, the file's name, one canonical column.
struct LayoutCase {
  // Adapter id, as in ColumnCase.
  std::string_view id;
  // Several raw columns may be needed. The last one is the field under test, which is why the
  // trace below prints raw.back().
  std::vector<RawColumn> raw;
  // The file's name without extension. The adapters choose an older layout from it: DORPI93 for
  // the ICD-9 era, DNRRR94 before 1996, CHAGBR05 for a SINAN disease.
  std::string_view file_stem;
  // Canonical column compared.
  std::string column;
  // JSON in the canonical column's type.
  std::string expected;
};

// 1993-03-02 is 8461, 1993-05-01 8521, 1994-01-23 8788.
const LayoutCase kLayoutCases[] = {
    // SIM of the ICD-9 era: DATAOBITO YYMMDD (day 00 for an unknown day), MUNIRES, and ICD-9
    // causes mapped only where the crosswalk is one to one (250, diabetes, is not).
    {"datasus.sim", {{"DATAOBITO", kText, R"(["930302", "930500", "931302", null])"}}, "DORPI93", "event_date",
     "[8461, 8521, 0, 0]"},
    {"datasus.sim", {{"MUNIRES", kText, R"(["2211001", null])"}}, "DORPI93", "jurisdiction_code",
     R"(["2211001", "0000000"])"},
    {"datasus.sim",
     {{"DATAOBITO", kText, R"(["930302", "930302", "930302", "930302", "930302", "930302"])"},
      {"CAUSABAS", kText, R"(["436X", "4280", "2509", "7999", "E819", null])"}},
     "DORPI93", "underlying_cause_icd10", R"(["I64", "I50", null, null, null, null])"},
    {"datasus.sim",
     {{"DATAOBITO", kText, R"(["930302", "930302", "930302", "930302"])"},
      {"CAUSABAS", kText, R"(["6509", "6762", "6779", "O149"])"}},
     "DORPI93", "maternal_death", "[true, true, false, false]"},
    // An ICD-10 file writes "7999" nowhere, but a code as written stays as written there.
    {"datasus.sim", {{"CAUSABAS", kText, R"(["I64", "  "])"}}, "DORR2022", "underlying_cause_icd10",
     R"(["I64", "R99"])"},
    // SINASC before 1996.
    {"datasus.sinasc", {{"DATA_NASC", kText, R"(["19940123", "940123"])"}}, "DNRRR94", "birth_date", "[8788, 0]"},
    {"datasus.sinasc", {{"MUNI_MAE", kText, R"(["1400100"])"}}, "DNRRR94", "jurisdiction_code", R"(["1400100"])"},
    {"datasus.sinasc", {{"RACCOR", kText, R"(["4", ""])"}}, "DNRRR94", "race_ethnicity", R"(["Parda", null])"},
    {"datasus.sinasc", {{"IDADE_MAE", kText, R"(["20", "x"])"}}, "DNRRR94", "mother_age_years", "[20, null]"},
    {"datasus.sinasc", {{"TIPO_PARTO", kText, R"(["1", "2", "9"])"}}, "DNRRR94", "delivery_type",
     R"(["Vaginal", "Cesáreo", null])"},
    // SINASC of 1996-2000: anomalies listed by code.
    {"datasus.sinasc", {{"CODANOMAL", kText, R"(["Q359", "", null])"}}, "DNRR1998", "congenital_anomaly",
     "[true, false, false]"},
    {"datasus.sinasc", {{"IDANOMAL", kText, R"(["2", "1"])"}, {"CODANOMAL", kText, R"(["Q359", ""])"}}, "DNAP2019",
     "congenital_anomaly", "[false, true]"},
    // SINAN before 2007: no ID_AGRAVO, the disease is the file's name.
    {"datasus.sinan", {{"CON_CLASSI", kText, R"(["1", "2"])"}}, "CHAGBR05", "disease_code", R"(["B570", "B570"])"},
    {"datasus.sinan", {{"CON_CLASSI", kText, R"(["1"])"}}, "dengbr06", "disease_code", R"(["A90"])"},
    {"datasus.sinan", {{"CON_CLASSI", kText, R"(["1"])"}}, "XYZWBR06", "disease_code", R"(["A90"])"},
    {"datasus.sinan", {{"ID_AGRAVO", kText, R"(["A209", null])"}}, "CHAGBR05", "disease_code", R"(["A209", "A90"])"},
};

// DATAOBITO is YYMMDD. "930302" gives 1993-03-02 (8461). "930500" has day 00 and gives the first
// of May (8521). Month 13 and null give 0. In the SINAN cases ID_AGRAVO, when present, wins over
// the file name, and a null one gives A90 rather than the name's disease. The stems "dengbr06" and
// "XYZWBR06" both come out as A90.
TEST(VitalNotificationsMapping, EarlierLayouts) {
  for (const auto& c : kLayoutCases) {
    // raw.back() is the column under test in the cases with two raw fields.
    SCOPED_TRACE(std::string(c.id) + " " + std::string(c.file_stem) + " " + c.column + " " + c.raw.back().values);
    // The file stem is the second argument. Without it the ICD-9 cases would be read as ICD-10
    // codes, and the pre-2007 SINAN tables would get the default disease.
    auto batch = source(c.id)->normalise_table(*raw_table(c.raw), c.file_stem);
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    auto got = (*batch)->GetColumnByName(c.column);
    ASSERT_NE(got, nullptr);
    auto want = array_of(got->type(), c.expected);
    EXPECT_TRUE(got->Equals(*want)) << "got " << got->ToString() << "\nwanted " << want->ToString();
  }
}

// Every column of a table that holds none of the mapped fields, in schema order.
struct DefaultsCase {
  // Adapter id.
  std::string_view id;
  // One JSON array per schema field, in schema order, each holding the default of two rows.
  std::vector<std::string> columns;
};

// SIM, SINASC and SINAN each take a two-row and a zero-row table with none of their raw fields.
// Identifiers fall back to "<SOURCE>_<row>", the country to BRA, municipalities to "0000000",
// dates to 0, sex to U. SIM's cause defaults to R99 and SINAN's disease to A90. Booleans default
// to false and everything else to null.
TEST(VitalNotificationsMapping, TableWithoutMappedFieldsGivesEveryDefault) {
  const DefaultsCase cases[] = {
      {"datasus.sim",
       {R"(["SIM_0", "SIM_1"])", R"(["BRA", "BRA"])", R"(["0000000", "0000000"])", "[null, null]", "[0, 0]",
        R"(["R99", "R99"])", "[null, null]", "[null, null]", "[null, null]", "[null, null]", R"(["U", "U"])",
        "[null, null]", "[false, false]"}},
      {"datasus.sinasc",
       {R"(["SINASC_0", "SINASC_1"])", R"(["BRA", "BRA"])", R"(["0000000", "0000000"])", "[null, null]", "[0, 0]",
        "[null, null]", "[null, null]", "[null, null]", "[null, null]", R"(["U", "U"])", "[null, null]",
        "[null, null]", "[null, null]", "[false, false]"}},
      {"datasus.sinan",
       {R"(["SINAN_0", "SINAN_1"])", R"(["A90", "A90"])", "[0, 0]", "[null, null]", R"(["0000000", "0000000"])",
        R"(["0000000", "0000000"])", "[null, null]", "[null, null]", "[null, null]", "[null, null]",
        R"(["U", "U"])", "[null, null]", "[null, null]", "[null, null]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto adapter = source(c.id);
    auto schema = adapter->schema();
    // Guards the index loop below against a schema that gained or lost a field.
    ASSERT_EQ(static_cast<std::size_t>(schema->num_fields()), c.columns.size());
    arrow::ArrayVector arrays;
    for (int i = 0; i < schema->num_fields(); ++i) arrays.push_back(array_of(schema->field(i)->type(), c.columns[i]));
    // Two rows, matching the unrelated table built below.
    auto want = arrow::RecordBatch::Make(schema, 2, arrays);

    // The whole batch is compared, so a changed default in any column shows here.
    auto batch = adapter->normalise_table(*testing::unrelated_table(2));
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    EXPECT_TRUE((*batch)->Equals(*want)) << "got\n" << (*batch)->ToString() << "\nwanted\n" << want->ToString();

    // A table without rows still yields a batch, with zero rows and the full schema, not an error.
    auto empty = adapter->normalise_table(*testing::unrelated_table(0));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ((*empty)->num_rows(), 0);
    EXPECT_TRUE((*empty)->schema()->Equals(*schema));
  }
}

// ---- the real files -------------------------------------------------------------------

std::shared_ptr<arrow::RecordBatch> map_real_file(std::string_view id, const std::string& name) {
  // The raw DBC bytes of a file under the test data.
  const std::vector<std::uint8_t> dbc = testing::test_data_file(name);
  EnginePorts ports;
  // The adapter decompresses DBC through the engine ports; this test provides the DBC
  // decompressor.
  ports.decompressor = std::make_shared<DbcDecompressor>();
  // normalise_download runs the whole path from downloaded bytes: decompression, DBF reading and
  // mapping.
  auto batches = source(id)->normalise_download(dbc, ports);
  // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void.
  // Failure is signalled by returning nullptr, which callers check with ASSERT_NE.
  EXPECT_TRUE(batches.ok()) << batches.error().display();
  // Each of these files must map to exactly one batch.
  if (!batches.ok() || batches->size() != 1) return nullptr;
  EXPECT_TRUE(batches->front()->ValidateFull().ok());
  EXPECT_TRUE(batches->front()->schema()->Equals(*source(id)->schema()));
  return batches->front();
}

std::int64_t count_if_date(const arrow::RecordBatch& batch, const std::string& column, bool (*test)(int32_t)) {
  // The column is assumed to be date32. The static_cast does not check this, so passing a column
  // of another type is undefined.
  const auto& dates = static_cast<const arrow::Date32Array&>(*batch.GetColumnByName(column));
  std::int64_t n = 0;
  // Null dates are never counted, whatever the predicate.
  for (std::int64_t i = 0; i < dates.length(); ++i) n += dates.IsValid(i) && test(dates.Value(i));
  return n;
}

// Counts taken from the files with pyreaddbc and dbfread: every DTOBITO and DTNASC is a
// valid DDMMYYYY date, 21 deaths carry an age code of unit 5, 4 births lack PARTO and 319
// are marked with an anomaly; SINAN onset dates are all filled.
TEST(VitalNotificationsRealFiles, DecodedAndMappedWhole) {
  // Day 0 is the fallback for an unreadable date, so counting it finds dates the mapping rejected.
  const auto epoch = [](int32_t day) { return day == 0; };
  // 19357 is 2022-12-31. 18993 is 364 days earlier, 2022-01-01, 2022 not being a leap year.
  const auto in_year = [](int32_t day) { return day >= 18993 && day <= 19357; };  // 2022

  auto deaths = map_real_file("datasus.sim", "DORR2022.dbc");
  ASSERT_NE(deaths, nullptr);
  // Every row of DORR2022 survives mapping: none is dropped.
  EXPECT_EQ(deaths->num_rows(), 3198);
  // All 3198 event dates are readable dates inside 2022.
  EXPECT_EQ(count_if_date(*deaths, "event_date", in_year), 3198);
  const auto& ages = static_cast<const arrow::UInt16Array&>(*deaths->GetColumnByName("age_years"));
  // Every death carries a readable age, so Value() below never reads a null slot.
  EXPECT_EQ(ages.null_count(), 0);
  int centenarians = 0;
  // An IDADE of unit 5 maps to 100 plus the amount, so ages of 100 or more count the 21 unit-5
  // codes.
  for (std::int64_t i = 0; i < ages.length(); ++i) centenarians += ages.Value(i) >= 100;
  EXPECT_EQ(centenarians, 21);

  auto births = map_real_file("datasus.sinasc", "DNAP2019.dbc");
  ASSERT_NE(births, nullptr);
  EXPECT_EQ(births->num_rows(), 15356);
  // No birth date fell back to 0, so every DTNASC was read as a DDMMYYYY date.
  EXPECT_EQ(count_if_date(*births, "birth_date", epoch), 0);
  // Four births lack PARTO, and a missing PARTO maps to null.
  EXPECT_EQ(births->GetColumnByName("delivery_type")->null_count(), 4);
  const auto& anomaly = static_cast<const arrow::BooleanArray&>(*births->GetColumnByName("congenital_anomaly"));
  // IDANOMAL 1 maps to true. true_count counts only valid true values.
  EXPECT_EQ(anomaly.true_count(), 319);

  // Both SINAN files are from after 2007, so no file stem is needed: ID_AGRAVO gives the disease.
  for (auto [name, rows] : {std::pair{"HANTBR20.dbc", 516}, std::pair{"ZIKABR21.dbc", 19090}}) {
    SCOPED_TRACE(name);
    auto notifications = map_real_file("datasus.sinan", name);
    ASSERT_NE(notifications, nullptr);
    EXPECT_EQ(notifications->num_rows(), rows);
    // DT_SIN_PRI arrives as dates in these files; as text it would map to null, as a mapping case
    // shows.
    EXPECT_EQ(notifications->GetColumnByName("symptom_onset_date")->null_count(), 0);
    EXPECT_EQ(count_if_date(*notifications, "notification_date", epoch), 0);
  }
}

}  // namespace
}  // namespace vantora
