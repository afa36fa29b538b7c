// The outpatient, establishment, immunisation, nutrition, cancer-screening and price-bank
// adapters: each mapping over crafted raw tables of missing fields, fallbacks, defaults and
// out-of-range values.
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
const auto kFloat = arrow::float64();
const auto kDate = arrow::date32();
const auto kBool = arrow::boolean();

std::shared_ptr<const MappedSource> mapped(const SourcePtr& source) {
  return std::dynamic_pointer_cast<const MappedSource>(source);
}

// Maps `raw` and compares the batch with `expected`, one JSON array per canonical column.
void expect_mapping(const SourcePtr& source, const std::vector<RawColumn>& raw,
                    const std::vector<std::string>& expected) {
  // Every catalogue source here is expected to be a MappedSource, and this assertion stops the
  // check when the cast yields null.
  auto adapter = mapped(source);
  ASSERT_NE(adapter, nullptr);
  auto schema = adapter->schema();
  // Expected arrays pair with schema fields by position, so the vector must list one JSON array
  // per canonical column, in schema order.
  ASSERT_EQ(static_cast<int>(expected.size()), schema->num_fields());
  arrow::ArrayVector arrays;
  // Each expected JSON array is parsed with the schema field's own type, so integer-looking text
  // like "[45, null]" becomes whatever width the canonical column declares.
  for (int i = 0; i < schema->num_fields(); ++i) arrays.push_back(array_of(schema->field(i)->type(), expected[i]));
  // The row count comes from the first expected array, so `expected` must not be empty; all arrays
  // are assumed to share that length.
  auto want = arrow::RecordBatch::Make(schema, arrays.front()->length(), arrays);

  auto batch = adapter->normalise_table(*raw_table(raw));
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  // Full validation runs before the comparison so malformed buffers fail on their own rather than
  // as a confusing inequality.
  ASSERT_TRUE((*batch)->ValidateFull().ok());
  EXPECT_TRUE((*batch)->Equals(*want)) << "got\n" << (*batch)->ToString() << "\nwanted\n" << want->ToString();
}

// In the first call, "  " as PA_DOC_ID counts as missing and becomes AMB_2, the generated
// identifier for row 2. Six-digit municipality codes gain a seventh digit (355030 to 3550308) and
// unusable ones become seven zeros. Null and -1 quantities become 1, and a null amount becomes
// 0.0. An age of "70000" turns null, and "202307" becomes 19539 days, the first of July 2023. In
// the second call, numeric PA_MUNPCN is not read, "12,5" gives quantity 1 and amount 0.0, and age
// 65536 turns null.
TEST(SiasusMapping, CompetenceMonthQuantitiesAndDefaults) {
  // Field types of the files from 2008 on: codes and PA_CMP as text, amounts numeric.
  expect_mapping(make_siasus_source(),
                 {
                     {"PA_DOC_ID", kText, R"(["A1", null, "  "])"},
                     {"PA_MUNPCN", kText, R"(["355030", "99", null])"},
                     {"PA_CODUNI", kText, R"([" 2001063 ", null, "1234567"])"},
                     {"PA_UFMUN", kText, R"(["160030", "1600303", "16003"])"},
                     {"PA_PROC_ID", kText, R"(["0301010072", null, "0202010503"])"},
                     {"PA_CMP", kText, R"(["202307", "202313", null])"},
                     {"PA_CIDPRI", kText, R"(["I10 ", "0000", null])"},
                     {"PA_QTDPRO", kInt, "[3, null, -1]"},
                     {"PA_VALPRO", kFloat, "[12.5, null, 0.25]"},
                     {"PA_SEXO", kText, R"(["M", " F ", null])"},
                     {"PA_IDADE", kText, R"(["045", "70000", null])"},
                 },
                 {R"(["A1", "AMB_1", "AMB_2"])", R"(["3550308", "0000000", "0000000"])",
                  R"(["2001063", "0000000", "1234567"])", R"(["1600303", "1600303", "0000000"])",
                  R"(["0301010072", "0000000000", "0202010503"])", "[19539, 0, 0]", R"(["I10", "0000", null])",
                  "[3, 1, 1]", "[12.5, 0.0, 0.25]", R"(["M", "F", null])", "[45, null, null]"});
  // Other field types: a DBF date for PA_CMP, text quantities and amounts, numeric ages.
  expect_mapping(make_siasus_source(),
                 {
                     {"PA_CMP", kDate, "[19539, null]"},
                     {"PA_QTDPRO", kText, R"(["00012", "12,5"])"},
                     {"PA_VALPRO", kText, R"(["10.5", "3,14"])"},
                     {"PA_IDADE", kInt, "[70, 65536]"},
                     {"PA_MUNPCN", kInt, "[355030, 355030]"},
                 },
                 {R"(["AMB_0", "AMB_1"])", R"(["0000000", "0000000"])", R"(["0000000", "0000000"])",
                  R"(["0000000", "0000000"])", R"(["0000000000", "0000000000"])", "[19539, 0]", "[null, null]",
                  "[12, 1]", "[10.5, 0.0]", "[null, null]", "[70, null]"});
}

// Competence months: six digits YYYYMM, read as the first day of the month.
TEST(SiasusMapping, CompetenceMonthTexts) {
  // A nullopt in `days` means the text must be rejected. A value is the date32 day count of the
  // month's first day; for example "200002" gives 10988.
  const struct {
    const char* text;
    std::optional<std::int32_t> days;
  } cases[] = {{"202307", 19539}, {" 200607 ", 13330}, {"200002", 10988}, {"202313", std::nullopt},
               {"202300", std::nullopt}, {"20230701", std::nullopt}, {"2023-7", std::nullopt},
               {"\u0662\u0660\u0662\u0663\u0660\u0667", std::nullopt}};
  // The JSON text array is built by hand; none of the case texts holds a quote or backslash, so no
  // escaping is needed.
  std::string json = "[";
  // Only the first element, when json is still "[", gets no leading comma.
  for (const auto& c : cases) json += std::string(json.size() > 1 ? ", \"" : "\"") + c.text + "\"";
  auto table = raw_table({{"PA_CMP", kText, json + "]"}});
  // DateReading reads the PA_CMP column straight from the raw table in year-month form, without
  // going through the adapter. at(i) returns an optional day count for row i.
  const DateReading reading(RawTable(*table), "PA_CMP", TextDate::kYearMonth);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reading.at(static_cast<std::int64_t>(i)), cases[i].days) << cases[i].text;
  }
}

// Field names and types of the real tables: ST (establishments, N3 bed counts, URGEMERG
// "0"/"1"), LT (one row per establishment and bed type) and the CADGER register (names).
TEST(CnesMapping, NamesEmergencyCareBedsAndDefaults) {
  // In the ST table, URGEMERG is true only for "1". QTLEITP1 values of 70000 and -1 fall to 0; in
  // QTLEITP2 text, "+7" reads as 7 while "5.0" gives 0. A null TPGESTAO, TP_UNID or COMPETEN takes
  // "M", "00" or "202401", and "abc" as CODUFMUN gives seven zeros.
  expect_mapping(make_cnes_source(),
                 {
                     {"CNES", kText, R"(["2020769", null, "0000001", null])"},
                     {"CODUFMUN", kText, R"(["160030", "330455", "abc", null])"},
                     {"TPGESTAO", kText, R"(["E", null, "D", null])"},
                     {"TP_UNID", kText, R"(["05", null, "36", null])"},
                     {"URGEMERG", kText, R"(["1", "0", "2", null])"},
                     {"QTLEITP1", kInt, "[10, 70000, -1, null]"},
                     {"QTLEITP2", kText, R"(["5", "5.0", "+7", null])"},
                     {"COMPETEN", kText, R"(["200510", null, "202312", null])"},
                 },
                 {R"(["2020769", "0000000", "0000001", "0000000"])", "[null, null, null, null]",
                  R"(["1600303", "3304557", "0000000", "0000000"])", "[null, null, null, null]",
                  R"(["E", "M", "D", "M"])", R"(["05", "00", "36", "00"])", "[true, false, false, false]",
                  "[10, 0, 0, 0]", "[5, 0, 7, 0]", "[0, 0, 0, 0]", "[0, 0, 0, 0]",
                  R"(["200510", "202401", "202312", "202401"])"});
  // LT: a row's counts go to the columns of its bed type, by TP_LEITO and CODLEITO.
  expect_mapping(make_cnes_source(),
                 {
                     {"TP_LEITO", kText, R"(["1", "2", "3", "3", null])"},
                     {"CODLEITO", kText, R"(["03", "33", "75", "66", "81"])"},
                     {"QT_EXIST", kInt, "[6, 15, 10, 4, 2]"},
                     {"QT_SUS", kInt, "[6, 12, 8, 4, 2]"},
                     {"QT_NSUS", kInt, "[0, 3, 2, 0, null]"},
                 },
                 {R"(["0000000", "0000000", "0000000", "0000000", "0000000"])", "[null, null, null, null, null]",
                  R"(["0000000", "0000000", "0000000", "0000000", "0000000"])", "[null, null, null, null, null]",
                  R"(["M", "M", "M", "M", "M"])", R"(["00", "00", "00", "00", "00"])",
                  "[false, false, false, false, false]", "[6, 0, 0, 0, 0]", "[0, 15, 0, 0, 0]", "[0, 0, 8, 0, 2]",
                  "[0, 0, 2, 0, 0]", R"(["202401", "202401", "202401", "202401", "202401"])"});
  // The register: the trade name, else the corporate name; null without either.
  expect_mapping(make_cnes_source(),
                 {
                     {"FANTASIA", kText, R"(["UBS CENTRAL", "  ", null])"},
                     {"RAZ_SOCI", kText, R"(["PREFEITURA", "HOSPITAL X", null])"},
                 },
                 {R"(["0000000", "0000000", "0000000"])", R"(["UBS CENTRAL", "HOSPITAL X", null])",
                  R"(["0000000", "0000000", "0000000"])", "[null, null, null]", R"(["M", "M", "M"])",
                  R"(["00", "00", "00"])", "[false, false, false]", "[0, 0, 0]", "[0, 0, 0]", "[0, 0, 0]",
                  "[0, 0, 0]", R"(["202401", "202401", "202401"])"});
}

// Each pair of fields is read in order, and the second is used only when the first is null or
// blank. For example, COD_VACINA "87" wins over IMUNO "99", and DT_VACINA 19000 wins over
// DATA_APLIC 1. A present but invalid first value does not fall back: MUN_RESID "99" gives seven
// zeros although CODMUNRES holds 330455.
TEST(SipniMapping, FallbackFieldsDatesAndMunicipalities) {
  // Among the other defaults, age 256 turns null while 255 is kept. SEXO "1" gives "M", lowercase
  // "m" gives "U", and the dose count is 1 on every row.
  expect_mapping(make_sipni_source(),
                 {
                     {"ID_DOSE", kText, R"(["D-1", "", null, null])"},
                     {"COD_VACINA", kText, R"([null, "87", null, null])"},
                     {"IMUNO", kText, R"(["09", "99", null, null])"},
                     {"DS_VACINA", kText, R"([null, " BCG ", null, null])"},
                     {"NOME_VAC", kText, R"(["HEPATITE B", "X", null, null])"},
                     {"DOSE", kText, R"([null, "REF", null, null])"},
                     {"TP_DOSE", kText, R"(["D2", "D3", null, null])"},
                     {"DT_VACINA", kDate, "[null, null, 19000, null]"},
                     {"DATA_APLIC", kDate, "[19479, null, 1, null]"},
                     {"MUN_RESID", kText, R"([null, "355030", "99", null])"},
                     {"CODMUNRES", kText, R"(["330455", "120005", "330455", null])"},
                     {"CNES_ESTAB", kText, R"(["2020769", null, null, null])"},
                     {"LOTE", kText, R"([" 21A ", null, null, null])"},
                     {"IDADE", kInt, "[30, 256, 255, null]"},
                     {"SEXO", kText, R"(["F", "1", "m", null])"},
                 },
                 {R"(["D-1", "VAC_1", "VAC_2", "VAC_3"])", R"(["09", "87", "00", "00"])",
                  R"(["HEPATITE B", "BCG", "VACINA PADRAO SUS", "VACINA PADRAO SUS"])",
                  R"(["D2", "REF", "D1", "D1"])", "[19479, 0, 19000, 0]",
                  R"(["3304557", "3550308", "0000000", "0000000"])",
                  R"(["2020769", "0000000", "0000000", "0000000"])", R"(["21A", null, null, null])",
                  "[30, null, 255, null]", R"(["F", "M", "U", "U"])", "[1, 1, 1, 1]"});
  // The published files count doses: QT_DOSE doses of IMUNO and DOSE in MUNIC.
  expect_mapping(make_sipni_source(),
                 {
                     {"MUNIC", kText, R"(["2408102", "240810"])"},
                     {"IMUNO", kText, R"(["02", "09"])"},
                     {"DOSE", kText, R"(["D1", "D3"])"},
                     {"QT_DOSE", kInt, "[125, null]"},
                 },
                 {R"(["VAC_0", "VAC_1"])", R"(["02", "09"])", R"(["VACINA PADRAO SUS", "VACINA PADRAO SUS"])",
                  R"(["D1", "D3"])", "[0, 0]", R"(["2408102", "2408102"])", R"(["0000000", "0000000"])",
                  "[null, null]", "[null, null]", R"(["U", "U"])", "[125, 1]"});
}

// The 32-bit float columns are weight_kg and bmi, and the last check casts to FloatArray
// accordingly.
TEST(SisvanMapping, BodyMassIndexIn32BitFloats) {
  // Row 0 computes the index from weight and height, 70 / 1.75² = 22.857143. A given NU_IMC of
  // 25.5 is kept, and height 0, height -3 or a missing weight leave it null. Age 70000 becomes 0,
  // SG_SEXO "2" gives "F", and DS_FAIXA_IMC wins over CLAS_ESTADO_NUTRICIONAL.
  expect_mapping(make_sisvan_source(),
                 {
                     {"ID_ACOMP", kText, R"(["N1", null, null, null, null])"},
                     {"DT_ACOMP", kDate, "[19737, null, 1, 2, 3]"},
                     {"CO_MUNICIPIO_IBGE", kText, R"([null, "355030", null, null, null])"},
                     {"CODMUNRES", kText, R"(["330455", "120005", null, null, null])"},
                     {"NU_IDADE_MESES", kInt, "[24, 70000, null, 1, 2]"},
                     {"SG_SEXO", kText, R"(["F", "M", "X", null, "2"])"},
                     {"NU_IMC", kFloat, "[null, null, 25.5, null, null]"},
                     {"NU_PESO", kFloat, "[70, 70, 80, null, 60]"},
                     {"NU_ALTURA", kText, R"(["175", "0", "170", "160", "-3"])"},
                     {"DS_FAIXA_IMC", kText, R"(["EUTROFIA", null, null, null, null])"},
                     {"CLAS_ESTADO_NUTRICIONAL", kText, R"(["X", "MAGREZA", null, null, null])"},
                 },
                 {R"(["N1", "NUTRI_1", "NUTRI_2", "NUTRI_3", "NUTRI_4"])", "[19737, 0, 1, 2, 3]",
                  R"(["3304557", "3550308", "0000000", "0000000", "0000000"])", "[null, null, null, null, null]",
                  "[24, 0, 0, 1, 2]", R"(["F", "M", "U", "U", "F"])", "[70, 70, 80, 0, 60]",
                  "[175, 0, 170, 160, -3]", "[22.857143, null, 25.5, null, null]",
                  R"(["EUTROFIA", "MAGREZA", null, null, null])"});
  // The computed index uses the narrowed weight and height: 80 kg at 170 cm.
  expect_mapping(make_sisvan_source(),
                 {{"NU_PESO", kText, R"(["80", "70,5"])"}, {"NU_ALTURA", kInt, "[170, 170]"}},
                 {R"(["NUTRI_0", "NUTRI_1"])", "[0, 0]", R"(["0000000", "0000000"])", "[null, null]", "[0, 0]",
                  R"(["U", "U"])", "[80, 0]", "[170, 170]", "[27.68166, null]", "[null, null]"});

  // A weight beyond the 32-bit range narrows to infinity rather than to an undefined value.
  auto batch = mapped(make_sisvan_source())
                   ->normalise_table(*raw_table({{"NU_PESO", kFloat, "[1e300, -1e300]"}, {"NU_ALTURA", kInt, "[100, 100]"}}));
  // Overflowing weights must still map without error; the values checked below are IEEE
  // infinities, not nulls.
  ASSERT_TRUE(batch.ok());
  const auto& weight = static_cast<const arrow::FloatArray&>(*(*batch)->GetColumnByName("weight_kg"));
  const auto& bmi = static_cast<const arrow::FloatArray&>(*(*batch)->GetColumnByName("bmi"));
  EXPECT_EQ(weight.Value(0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(weight.Value(1), -std::numeric_limits<float>::infinity());
  // Dividing infinite weight by 1 m² keeps the index infinite instead of making it null.
  EXPECT_EQ(bmi.Value(0), std::numeric_limits<float>::infinity());
}

// The identifier comes from CO_EXAME, then NU_PEDIDO, then EXAM_i; blank and empty values count as
// missing. Only the uppercase CITOPATOLOGICO and COLO UTERINO texts give CERVICAL, so "citologia",
// null and "HISTO" give BREAST. Without exam or collection dates, DT_ID_COMP "201312" gives 16040,
// but "2013" gives 0.
TEST(SiscanMapping, CancerTypeAgeIdentifiersAndResults) {
  // NU_IDADE is used when in range. Otherwise CO_PAC_IDA applies (300 falls to 41, null to "038" =
  // 38), and 50 is the age when neither is usable. CATBIRADS null or "7" gives the category 1
  // text, while "0" and "4" keep their own.
  expect_mapping(make_siscan_source(),
                 {
                     {"CO_EXAME", kText, R"(["  ", null, "E1", null, null, null])"},
                     {"NU_PEDIDO", kText, R"(["P0", null, "P2", "", null, null])"},
                     {"TP_EXAME", kText, R"(["CITOPATOLOGICO", "MAMOGRAFIA", "citologia", null, " COLO UTERINO", "HISTO"])"},
                     {"DT_EXAME", kDate, "[null, 19000, null, null, null, null]"},
                     {"DT_COLETA", kDate, "[19479, 1, null, null, null, null]"},
                     {"DT_ID_COMP", kText, R"(["201312", "201312", "201312", null, "2013", null])"},
                     {"CO_PAC_IBG", kText, R"([null, "355030", null, null, null, null])"},
                     {"CODMUNRES", kText, R"(["330455", "120005", null, null, null, null])"},
                     {"NU_IDADE", kInt, "[45, 300, null, -1, 255, 0]"},
                     {"CO_PAC_IDA", kText, R"(["30", "41", "038", null, null, null])"},
                     {"INDICLINIC", kText, R"(["1", null, " ", null, null, null])"},
                     {"CATBIRADS", kText, R"([null, "4", null, "7", null, "0"])"},
                 },
                 {R"(["P0", "EXAM_1", "E1", "EXAM_3", "EXAM_4", "EXAM_5"])",
                  R"(["CERVICAL", "BREAST", "BREAST", "BREAST", "CERVICAL", "BREAST"])",
                  "[19479, 19000, 16040, 0, 0, 0]",
                  R"(["3304557", "3550308", "0000000", "0000000", "0000000", "0000000"])",
                  "[45, 41, 38, 50, 255, 0]", R"(["1", null, null, null, null, null])",
                  R"(["BI-RADS 1 / NORMAL", "BI-RADS 4", "BI-RADS 1 / NORMAL", "BI-RADS 1 / NORMAL",
                      "BI-RADS 1 / NORMAL", "BI-RADS 0"])",
                  "[false, false, false, false, false, false]"});
}

// SISCOLO and SISMAMA files have no exam type field: the file's name tells the exam.
TEST(SiscanMapping, CancerTypeOfFilesWithoutExamType) {
  // The table only needs a row count here, since cancer_type is derived from the stem and not from
  // CO_PAC_IDA.
  const auto table = raw_table({{"CO_PAC_IDA", kText, R"(["41", "50"])"}});
  const struct {
    std::string_view stem;
    std::string_view cancer;
  } cases[] = {{"CCMS1312", "CERVICAL"}, {"HCSP1501", "CERVICAL"}, {"MMAM1408", "BREAST"},
               {"hmrj1402", "BREAST"}, {"", "BREAST"}, {"XXAM1408", "BREAST"}};
  // Of these stems, only the two that give CERVICAL differ from the default: every other one, the
  // empty stem and a lowercase stem included, gives BREAST.
  for (const auto& c : cases) {
    // The second argument of normalise_table passes the file stem, which is used only when no
    // TP_EXAME column exists.
    auto batch = mapped(make_siscan_source())->normalise_table(*table, c.stem);
    ASSERT_TRUE(batch.ok());
    EXPECT_TRUE((*batch)->GetColumnByName("cancer_type")->Equals(
        *array_of(kText, "[\"" + std::string(c.cancer) + "\", \"" + std::string(c.cancer) + "\"]")))
        << c.stem;
  }
  // A TP_EXAME field decides over the name.
  auto typed = mapped(make_siscan_source())
                   ->normalise_table(*raw_table({{"TP_EXAME", kText, R"(["MAMOGRAFIA"])"}}), "CCMS1312");
  ASSERT_TRUE(typed.ok());
  EXPECT_TRUE((*typed)->GetColumnByName("cancer_type")->Equals(*array_of(kText, R"(["BREAST"])")));
}

// The purchase identifier falls from NU_COMPRA to ID_ITEM to BUY_i, so the blank " " in row 2
// yields "I2". Quantities accept plain integers only: "12,5", null and "-5" give 1. Unit prices
// accept dot decimals and exponents, so "1e3" gives 1000.0, while "3,14" gives 0.0. A blank CO_ATC
// becomes null, and missing medicine names and forms take their fixed defaults.
TEST(BpsMapping, QuantitiesPricesAndFallbacks) {
  expect_mapping(make_bps_source(),
                 {
                     {"NU_COMPRA", kText, R"(["C1", null, " ", null])"},
                     {"ID_ITEM", kText, R"(["I0", "I1", "I2", null])"},
                     {"DT_COMPRA", kDate, "[19737, null, null, null]"},
                     {"DT_HOMOLOGACAO", kDate, "[1, 19479, null, null]"},
                     {"CO_IBGE_COMPRADOR", kText, R"(["355030", "3550308", "12A005", null])"},
                     {"DS_PRINCIPIO_ATIVO", kText, R"([null, "DIPIRONA", null, null])"},
                     {"NOME_MEDICAMENTO", kText, R"(["AMOXICILINA", "X", null, null])"},
                     {"CO_ATC", kText, R"(["J01CA04", " ", null, null])"},
                     {"DS_FORMA_FARMACEUTICA", kText, R"(["CAPSULA", null, null, null])"},
                     {"QT_ADQUIRIDA", kText, R"(["12", "12,5", null, "-5"])"},
                     {"VL_UNITARIO", kText, R"(["0.35", "3,14", null, "1e3"])"},
                     {"VL_TOTAL", kFloat, "[4.2, null, 0.5, 7]"},
                 },
                 {R"(["C1", "I1", "I2", "BUY_3"])", "[19737, 19479, 0, 0]",
                  R"(["3550308", "3550308", "0000000", "0000000"])",
                  R"(["AMOXICILINA", "DIPIRONA", "MEDICAMENTO NAO INFORMADO", "MEDICAMENTO NAO INFORMADO"])",
                  R"(["J01CA04", null, null, null])", R"(["CAPSULA", "COMPRIMIDO", "COMPRIMIDO", "COMPRIMIDO"])",
                  "[12, 1, 1, 1]", "[0.35, 0.0, 0.0, 1000.0]", "[4.2, 0.0, 0.5, 7.0]"});
}

// A table holding none of the mapped fields still yields every row, each with its
// generated identifier and every default.
TEST(OtherDatasusMapping, TablesWithoutMappedFieldsGenerateIdentifiers) {
  // `ids` holds the expected identifier column. CNES generates nothing and repeats its seven-zero
  // default code instead.
  const struct {
    SourcePtr source;
    std::string id_column;
    std::string ids;
  } cases[] = {
      {make_siasus_source(), "record_id", R"(["AMB_0", "AMB_1", "AMB_2"])"},
      {make_sipni_source(), "vaccination_event_id", R"(["VAC_0", "VAC_1", "VAC_2"])"},
      {make_sisvan_source(), "assessment_id", R"(["NUTRI_0", "NUTRI_1", "NUTRI_2"])"},
      {make_siscan_source(), "exam_id", R"(["EXAM_0", "EXAM_1", "EXAM_2"])"},
      {make_bps_source(), "purchase_id", R"(["BUY_0", "BUY_1", "BUY_2"])"},
      {make_cnes_source(), "cnes_id", R"(["0000000", "0000000", "0000000"])"},
  };
  for (const auto& c : cases) {
    // Every loop failure is tagged with the source's metadata id, since all six cases share the
    // same assertions.
    SCOPED_TRACE(c.source->metadata().id);
    auto adapter = mapped(c.source);
    // unrelated_table(3) gives three rows whose columns match no mapped field, so every output
    // column comes from defaults or generation.
    auto batch = adapter->normalise_table(*testing::unrelated_table(3));
    ASSERT_TRUE(batch.ok()) << batch.error().display();
    ASSERT_TRUE((*batch)->ValidateFull().ok());
    // The batch schema must match the adapter's declared schema exactly, including nullability,
    // which the loop below relies on.
    EXPECT_TRUE((*batch)->schema()->Equals(*adapter->schema()));
    EXPECT_EQ((*batch)->num_rows(), 3);
    EXPECT_TRUE((*batch)->GetColumnByName(c.id_column)->Equals(*array_of(kText, c.ids)))
        << (*batch)->GetColumnByName(c.id_column)->ToString();
    // No row without a value where the schema forbids nulls.
    for (int i = 0; i < (*batch)->num_columns(); ++i) {
      // Every field the schema marks non-nullable must have been filled by a default on every row.
      if (!(*batch)->schema()->field(i)->nullable()) EXPECT_EQ((*batch)->column(i)->null_count(), 0);
    }
  }
}

}  // namespace
}  // namespace vantora
