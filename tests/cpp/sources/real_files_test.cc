// The DATASUS adapters on real files of every layout and group in tests/data: what each
// file holds reaches its canonical columns (counts and sums checked with dbfread and
// pyreaddbc), no column is left at its default where the file has the information, and
// every raw field a mapping names can be a DBF field name.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using SourceMaker = SourcePtr (*)();

// Each call makes a new source and casts it to MappedSource, which has normalise_table and
// fields_read. A source of another class gives a null pointer.
std::shared_ptr<const MappedSource> mapped(SourceMaker make) {
  return std::dynamic_pointer_cast<const MappedSource>(make());
}

// Keeps everything before the first dot, so "DORR2022.dbc" gives "DORR2022". A name without a dot
// stays whole because find returns npos.
std::string stem_of(const std::string& file) { return file.substr(0, file.find('.')); }

// The decoded table of a file of tests/data: `.dbc` files decompressed first, plain DBF
// files (the CNES register, SI-PNI) as they are.
std::shared_ptr<arrow::RecordBatch> decoded(const std::string& file) {
  // A missing file reads as no bytes, which the EXPECT records as a failure naming the file.
  std::vector<std::uint8_t> bytes = testing::test_data_file(file);
  EXPECT_FALSE(bytes.empty()) << file;
  // The extension follows the first dot. It is matched in both cases because the older files such
  // as DORPI93.DBC use .DBC. Any other extension, .dbf and .DBF included, goes to read_dbf
  // unchanged.
  const std::string extension = file.substr(file.find('.') + 1);
  if (extension == "dbc" || extension == "DBC") {
    auto dbf = DbcDecompressor().decompress(bytes);
    EXPECT_TRUE(dbf.ok()) << file;
    if (!dbf.ok()) return nullptr;
    bytes = std::move(*dbf);
  }
  // A failed decompression or read records a failure and gives nullptr, which callers check before
  // use.
  auto table = read_dbf(bytes);
  EXPECT_TRUE(table.ok()) << file;
  return table.ok() ? *table : nullptr;
}

// The canonical batch of a real file, mapped as a fetch of that file maps it.
std::shared_ptr<arrow::RecordBatch> canonical(SourceMaker make, const std::string& file) {
  // The stem is the name normalise_table receives, and generated ids carry it (SIM_DORPI93_0 for
  // DORPI93.DBC). A failure at either step records a test failure and gives nullptr.
  auto raw = decoded(file);
  if (raw == nullptr) return nullptr;
  auto batch = mapped(make)->normalise_table(*raw, stem_of(file));
  EXPECT_TRUE(batch.ok()) << file << ": " << (batch.ok() ? "" : batch.error().display());
  if (!batch.ok()) return nullptr;
  // ValidateFull also checks the mapped batch's buffers, offsets and text encoding.
  EXPECT_TRUE((*batch)->ValidateFull().ok()) << file;
  return *batch;
}

// ---- what each file holds, measured on the canonical column ------------------------------

enum class Measure { kTrueCount, kValidCount, kZeroCount, kSum, kMin, kMax };

// The value of row i of a numeric or date column, as a double.
double number_at(const arrow::Array& column, std::int64_t i) {
  // Covers the canonical types the facts measure: date32 gives its day count, and the unsigned
  // integers and double give their value. Any other type records a failure and counts as 0.
  switch (column.type_id()) {
    case arrow::Type::DATE32: return static_cast<const arrow::Date32Array&>(column).Value(i);
    case arrow::Type::UINT8: return static_cast<const arrow::UInt8Array&>(column).Value(i);
    case arrow::Type::UINT16: return static_cast<const arrow::UInt16Array&>(column).Value(i);
    case arrow::Type::UINT32: return static_cast<const arrow::UInt32Array&>(column).Value(i);
    case arrow::Type::DOUBLE: return static_cast<const arrow::DoubleArray&>(column).Value(i);
    default: ADD_FAILURE() << "no number in a column of " << column.type()->ToString(); return 0;
  }
}

double measure(const arrow::Array& column, Measure how) {
  // Both counts skip the value loop, and kTrueCount only works on boolean columns.
  if (how == Measure::kValidCount) return static_cast<double>(column.length() - column.null_count());
  if (how == Measure::kTrueCount) return static_cast<double>(static_cast<const arrow::BooleanArray&>(column).true_count());
  // A single pass over the non-null rows: [0, 3, null] gives zero count 1, sum 3, min 0 and max 3.
  // Because low and high start at ±1e300, an all-null column gives a minimum of 1e300 and a
  // maximum of -1e300.
  double total = 0, low = 1e300, high = -1e300, zeros = 0;
  for (std::int64_t i = 0; i < column.length(); ++i) {
    if (column.IsNull(i)) continue;
    const double value = number_at(column, i);
    zeros += value == 0;
    total += value;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // kMax falls to the default branch; kValidCount and kTrueCount have already returned.
  switch (how) {
    case Measure::kZeroCount: return zeros;
    case Measure::kSum: return total;
    case Measure::kMin: return low;
    default: return high;
  }
}

// One checked fact: measuring `column` by `how`, after `source` maps `file`, must give `expected`.
// `what` names the raw fields or rule behind it and appears in the trace.
struct FileFact {
  const char* file;
  SourceMaker source;
  const char* column;
  Measure how;
  double expected;
  const char* what;
};

// Days since 1970-01-01: 1993-12-31 8765, 1995-02-01 9162, 1995-04-30 9250, 1994-01-01 8766,
// 1994-12-16 9115, 2006-04-01 13239, 2006-07-01 13330, 2013-12-01 16040.
const FileFact kFacts[] = {
    {"DORR2022.dbc", make_sim_source, "maternal_death", Measure::kTrueCount, 19, "causes O00-O95, O98-O99, A34, F53"},
    {"DORR1997.dbc", make_sim_source, "maternal_death", Measure::kTrueCount, 6, "no OBITOMATER in the 1996-2005 layout"},
    {"DORPI93.DBC", make_sim_source, "maternal_death", Measure::kTrueCount, 33, "ICD-9 causes 630-676"},
    {"DORR2022.dbc", make_sim_source, "age_days", Measure::kValidCount, 233, "deaths under one year"},
    {"DORPI93.DBC", make_sim_source, "event_date", Measure::kZeroCount, 3, "930000: no month, so no date"},
    {"DORPI93.DBC", make_sim_source, "event_date", Measure::kMax, 8765, "DATAOBITO YYMMDD in 1993"},
    {"DORPI93.DBC", make_sim_source, "underlying_cause_icd10", Measure::kValidCount, 2270,
     "ICD-9 causes with a one-to-one ICD-10 category"},
    {"DORPI93.DBC", make_sim_source, "age_years", Measure::kValidCount, 8518, "IDADE, the same age code"},
    {"DNRRR94.DBC", make_sinasc_source, "birth_date", Measure::kMin, 8766, "DATA_NASC in 1994"},
    {"DNRRR94.DBC", make_sinasc_source, "birth_date", Measure::kMax, 9115, "DATA_NASC in 1994"},
    {"DNRRR94.DBC", make_sinasc_source, "mother_age_years", Measure::kValidCount, 4302, "IDADE_MAE"},
    {"DNRRR94.DBC", make_sinasc_source, "delivery_type", Measure::kValidCount, 4288, "TIPO_PARTO 1 or 2"},
    {"TOXCBR19.dbc", make_sinan_source, "age_days", Measure::kValidCount, 2856, "congenital cases, under a year"},
    {"TOXCBR19.dbc", make_sinan_source, "age_days", Measure::kSum, 30866, "NU_IDADE_N units 1-3 in days"},
    {"TOXCBR19.dbc", make_sinan_source, "age_years", Measure::kMax, 0, "no case of a year or more"},
    {"HANTBR20.dbc", make_sinan_source, "age_years", Measure::kSum, 20499, "NU_IDADE_N decoded, not 40xx"},
    {"ZIKABR21.dbc", make_sinan_source, "age_years", Measure::kSum, 605841, "NU_IDADE_N decoded, not 40xx"},
    {"ZIKABR21.dbc", make_sinan_source, "age_days", Measure::kValidCount, 660, "cases under one year"},
    {"PESTBR16.dbc", make_sinan_source, "age_years", Measure::kSum, 34, "4014, 4010, 4003, 4007"},
    {"RDAC2203.dbc", make_sih_source, "secondary_diagnosis_icd10", Measure::kValidCount, 347,
     "first real code of DIAG_SECUN (all 0000) and DIAGSEC1-9"},
    {"RDAC2203.dbc", make_sih_source, "age_years", Measure::kSum, 145383, "COD_IDADE with IDADE"},
    {"RDRR9504.dbc", make_sih_source, "admission_date", Measure::kMin, 9162, "DT_INTER YYMMDD in 1995"},
    {"RDRR9504.dbc", make_sih_source, "discharge_date", Measure::kMax, 9250, "DT_SAIDA YYMMDD in April 1995"},
    {"RDRR9504.dbc", make_sih_source, "age_years", Measure::kValidCount, 585, "one COD_IDADE 0, no unit"},
    {"RDRR9504.dbc", make_sih_source, "age_years", Measure::kSum, 9098, "COD_IDADE with IDADE"},
    {"RDRR9504.dbc", make_sih_source, "main_diagnosis_icd10", Measure::kValidCount, 74,
     "ICD-9 categories 009, 493 and 428, paired one to one with A09, J45 and I50"},
    {"STPE1608.dbc", make_cnes_source, "has_emergency_care", Measure::kTrueCount, 503, "URGEMERG 1"},
    {"STPE1608.dbc", make_cnes_source, "total_surgical_beds", Measure::kSum, 5638, "QTLEITP1"},
    {"STPE1608.dbc", make_cnes_source, "total_clinical_beds", Measure::kSum, 7120, "QTLEITP2"},
    {"LTRR0610.dbc", make_cnes_source, "total_surgical_beds", Measure::kSum, 128, "QT_EXIST of TP_LEITO 1"},
    {"LTRR0610.dbc", make_cnes_source, "total_clinical_beds", Measure::kSum, 219, "QT_EXIST of TP_LEITO 2"},
    {"CADGERAC.dbf", make_cnes_source, "facility_name", Measure::kValidCount, 1040, "FANTASIA"},
    {"PAAP0607.dbc", make_siasus_source, "service_date", Measure::kMin, 13239, "PA_DATREF 200604"},
    {"PAAP0607.dbc", make_siasus_source, "service_date", Measure::kMax, 13330, "PA_DATREF 200607"},
    {"BIRR0812.dbc", make_siasus_source, "quantity_produced", Measure::kSum, 11592, "QT_APROV"},
    {"BIRR0812.dbc", make_siasus_source, "total_paid_amount", Measure::kSum, 136221.22, "VL_APROV"},
    {"BIRR0812.dbc", make_siasus_source, "patient_age_years", Measure::kValidCount, 4062, "TPIDADEPAC, IDADEPAC"},
    {"ATDPB1707.dbc", make_siasus_source, "total_paid_amount", Measure::kSum, 3435440.35, "AP_VL_AP"},
    {"ATDPB1707.dbc", make_siasus_source, "patient_age_years", Measure::kValidCount, 1378, "AP_COIDADE 4"},
    {"PSRN2306.dbc", make_siasus_source, "quantity_produced", Measure::kSum, 7005, "PA_QTDPRO as text"},
    {"CCMS1312.dbc", make_siscan_source, "exam_date", Measure::kMin, 16040, "DT_ID_COMP 201312"},
    {"CCMS1312.dbc", make_siscan_source, "patient_age_years", Measure::kSum, 127091, "CO_PAC_IDA"},
    {"DPNIRN02.DBF", make_sipni_source, "dose_count", Measure::kSum, 2486625, "QT_DOSE"},
    {"POPTBR01.DBF", make_population_source, "population", Measure::kSum, 172385826, "POPULACAO of 2001"},
};

// Each fact decodes and maps its file again. The 0.01 tolerance absorbs floating-point error in
// summed amounts such as 136221.22; counts and day numbers are whole and match exactly.
TEST(RealFiles, WhatEachFileHoldsReachesItsColumn) {
  for (const auto& fact : kFacts) {
    SCOPED_TRACE(std::string(fact.file) + " " + fact.column + ": " + fact.what);
    auto batch = canonical(fact.source, fact.file);
    // ASSERT ends the whole test at the first file that cannot be decoded or mapped.
    ASSERT_NE(batch, nullptr);
    auto column = batch->GetColumnByName(fact.column);
    // ASSERT also ends it at the first column a source does not produce.
    ASSERT_NE(column, nullptr);
    EXPECT_NEAR(measure(*column, fact.how), fact.expected, 0.01);
  }
}

TEST(RealFiles, CervicalExamsAreLabelledCervical) {
  // Every row of each file must carry its file's kind, not just the first row: CERVICAL for
  // CCMS1312 and BREAST for MMAM1408.
  for (const auto& [file, cancer] : {std::pair{"CCMS1312.dbc", "CERVICAL"}, std::pair{"MMAM1408.dbc", "BREAST"}}) {
    auto batch = canonical(make_siscan_source, file);
    ASSERT_NE(batch, nullptr);
    const auto& types = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("cancer_type"));
    for (std::int64_t i = 0; i < types.length(); ++i) ASSERT_EQ(types.GetView(i), cancer) << file << " row " << i;
  }
}

// Ids generated for files without an id field name their file, so that the rows of
// several files of one request keep distinct ids.
TEST(RealFiles, GeneratedIdsNameTheirFile) {
  // Each expected first id is the source's prefix, the file stem and row 0.
  const struct {
    const char* file;
    SourceMaker source;
    const char* column;
    const char* first_id;
  } cases[] = {
      {"CCMS1312.dbc", make_siscan_source, "exam_id", "EXAM_CCMS1312_0"},
      {"MMAM1408.dbc", make_siscan_source, "exam_id", "EXAM_MMAM1408_0"},
      {"BIRR0812.dbc", make_siasus_source, "record_id", "AMB_BIRR0812_0"},
      {"PSRN2306.dbc", make_siasus_source, "record_id", "AMB_PSRN2306_0"},
      {"DORPI93.DBC", make_sim_source, "record_id", "SIM_DORPI93_0"},
      {"DNRRR94.DBC", make_sinasc_source, "record_id", "SINASC_DNRRR94_0"},
  };
  // The ids of all six files go into one set. Its size equals the total row count only if no id
  // repeats, within a file or across files.
  std::set<std::string> ids;
  std::size_t rows = 0;
  for (const auto& c : cases) {
    auto batch = canonical(c.source, c.file);
    ASSERT_NE(batch, nullptr);
    const auto& column = static_cast<const arrow::StringArray&>(*batch->GetColumnByName(c.column));
    // Checking row 0 pins the layout of the id; the set below covers the other rows.
    EXPECT_EQ(column.GetView(0), c.first_id) << c.file;
    for (std::int64_t i = 0; i < column.length(); ++i) ids.emplace(column.GetView(i));
    rows += static_cast<std::size_t>(column.length());
  }
  EXPECT_EQ(ids.size(), rows);
}

// ---- no column left at its default where the file holds the information ---------------

struct FileOfSource {
  const char* file;
  SourceMaker source;
};

// Every real file in tests/data with the source whose adapter maps it, 23 pairs in all, for the
// default test below.
const FileOfSource kRealFiles[] = {
    {"RDAC2203.dbc", make_sih_source},    {"RDRR9504.dbc", make_sih_source},    {"DORR2022.dbc", make_sim_source},
    {"DORR1997.dbc", make_sim_source},    {"DORPI93.DBC", make_sim_source},     {"DNAP2019.dbc", make_sinasc_source},
    {"DNRRR94.DBC", make_sinasc_source},  {"HANTBR20.dbc", make_sinan_source},  {"ZIKABR21.dbc", make_sinan_source},
    {"TOXCBR19.dbc", make_sinan_source},  {"PESTBR16.dbc", make_sinan_source},  {"PAAP0607.dbc", make_siasus_source},
    {"BIRR0812.dbc", make_siasus_source}, {"ATDPB1707.dbc", make_siasus_source}, {"PSRN2306.dbc", make_siasus_source},
    {"STAP0510.dbc", make_cnes_source},   {"STPE1608.dbc", make_cnes_source},   {"LTRR0610.dbc", make_cnes_source},
    {"CADGERAC.dbf", make_cnes_source},   {"CCMS1312.dbc", make_siscan_source}, {"MMAM1408.dbc", make_siscan_source},
    {"DPNIRN02.DBF", make_sipni_source},  {"POPTBR01.DBF", make_population_source},
};

// Columns allowed to hold only their default (or nulls) on a file, and why. A file of ""
// allows the column on every file of the source; a file's other columns must hold some of
// its information.
struct AllowedDefault {
  const char* file;
  const char* source_id;
  const char* column;
  const char* why;
};

// An entry with file "" covers every file of its source. A column without an entry must differ
// from its default on that file.
const AllowedDefault kAllowedDefaults[] = {
    // Columns the sources never fill from the file.
    {"", "datasus.sim", "country_iso3", "the same country in every row by definition"},
    {"", "datasus.sinasc", "country_iso3", "the same country in every row by definition"},
    {"", "datasus.sim", "h3_index_res8", "reserved; DO files hold no coordinates"},
    {"", "datasus.sinasc", "h3_index_res8", "reserved; DN files hold no coordinates"},
    {"", "datasus.sinan", "h3_index_res8", "reserved; SINAN files hold no coordinates"},
    {"", "datasus.cnes", "h3_index_res8", "reserved; CNES files hold no coordinates"},
    {"", "datasus.sim", "underlying_cause_icd11", "reserved; no DO file codes in ICD-11"},
    {"", "datasus.sih", "is_csap", "filled by the CSAP enrichment, not by the file"},
    {"", "datasus.siscan", "biopsy_recommended", "no SISCAN layout holds a recommendation the engine reads"},
    {"CCMS1312.dbc", "datasus.siscan", "clinical_indication", "only mammography files have INDICLINIC"},
    // What a file's layout does not hold.
    {"RDRR9504.dbc", "datasus.sih", "secondary_diagnosis_icd10", "the 1995 layout has no secondary diagnosis"},
    {"RDRR9504.dbc", "datasus.sih", "icu_days", "UTI_TOTAL is 0 in every row"},
    {"DORPI93.DBC", "datasus.sim", "race_ethnicity", "the ICD-9-era layout has no race field"},
    {"DNRRR94.DBC", "datasus.sinasc", "race_ethnicity", "RACCOR is blank in every row"},
    {"DNRRR94.DBC", "datasus.sinasc", "gestational_weeks", "GESTACAO holds classes of weeks, not weeks"},
    {"DNRRR94.DBC", "datasus.sinasc", "congenital_anomaly", "the layout records no anomaly"},
    {"DNRRR94.DBC", "datasus.sinasc", "record_id", "the layout has no declaration number"},
    {"DORPI93.DBC", "datasus.sim", "record_id", "the layout has no certificate number"},
    {"DORR2022.dbc", "datasus.sim", "record_id", "NUMERODO is not published"},
    {"DNAP2019.dbc", "datasus.sinasc", "record_id", "NUMERODN is not published"},
    {"DORR1997.dbc", "datasus.sim", "record_id", "the layout has no certificate number"},
    {"HANTBR20.dbc", "datasus.sinan", "notification_id", "NU_NOTIFIC is not published"},
    {"ZIKABR21.dbc", "datasus.sinan", "notification_id", "NU_NOTIFIC is not published"},
    {"TOXCBR19.dbc", "datasus.sinan", "notification_id", "NU_NOTIFIC is not published"},
    {"PESTBR16.dbc", "datasus.sinan", "notification_id", "NU_NOTIFIC is not published"},
    {"PESTBR16.dbc", "datasus.sinan", "age_days", "no case under one year"},
    {"", "datasus.siasus", "record_id", "no SIA group publishes a record number"},
    {"PAAP0607.dbc", "datasus.siasus", "patient_municipality", "the 2006 layout has no patient municipality"},
    {"PAAP0607.dbc", "datasus.siasus", "procedure_sigtap", "PA_CODPRO is of the table before SIGTAP"},
    {"PAAP0607.dbc", "datasus.siasus", "patient_sex", "the 2006 layout has no sex"},
    {"PAAP0607.dbc", "datasus.siasus", "patient_age_years", "the 2006 layout has only age bands"},
    {"ATDPB1707.dbc", "datasus.siasus", "quantity_produced", "an APAC row is one authorisation, no quantity"},
    {"PSRN2306.dbc", "datasus.siasus", "total_paid_amount", "RAAS files carry no amount"},
    {"", "datasus.cnes", "total_icu_beds_sus", "ST has no ICU count by SUS; LT of 2006 uses older bed codes"},
    {"", "datasus.cnes", "total_icu_beds_non_sus", "ST has no ICU count by SUS; LT of 2006 uses older bed codes"},
    {"STAP0510.dbc", "datasus.cnes", "facility_name", "ST holds no names; they are in the register"},
    {"STPE1608.dbc", "datasus.cnes", "facility_name", "ST holds no names; they are in the register"},
    {"LTRR0610.dbc", "datasus.cnes", "facility_name", "LT holds no names; they are in the register"},
    {"LTRR0610.dbc", "datasus.cnes", "has_emergency_care", "LT lists beds only"},
    {"CADGERAC.dbf", "datasus.cnes", "management_type", "the register holds no management"},
    {"CADGERAC.dbf", "datasus.cnes", "facility_type_code", "the register holds no unit type"},
    {"CADGERAC.dbf", "datasus.cnes", "has_emergency_care", "the register holds no services"},
    {"CADGERAC.dbf", "datasus.cnes", "total_surgical_beds", "the register counts no beds"},
    {"CADGERAC.dbf", "datasus.cnes", "total_clinical_beds", "the register counts no beds"},
    {"CADGERAC.dbf", "datasus.cnes", "competence_year_month", "the register is not by month"},
    {"DPNIRN02.DBF", "datasus.sipni", "vaccination_event_id", "rows are counts, not doses with an id"},
    {"DPNIRN02.DBF", "datasus.sipni", "vaccine_name", "only the IMUNO code is published"},
    {"DPNIRN02.DBF", "datasus.sipni", "vaccination_date", "counts of a year: ANO, no date"},
    {"DPNIRN02.DBF", "datasus.sipni", "vaccination_facility_cnes", "counts by municipality, not by facility"},
    {"DPNIRN02.DBF", "datasus.sipni", "lot_number", "counts hold no lot"},
    {"DPNIRN02.DBF", "datasus.sipni", "patient_age_years", "counts by age band (FX_ETARIA), not by age"},
    {"DPNIRN02.DBF", "datasus.sipni", "patient_sex", "counts are not by sex"},
    {"", "datasus.siscan", "cancer_type", "one kind of exam per file"},
    {"", "datasus.siscan", "exam_id", "no SISCAN layout has an exam number"},
    {"CCMS1312.dbc", "datasus.siscan", "diagnostic_result", "cytology results are spread over flag fields"},
    {"MMAM1408.dbc", "datasus.siscan", "patient_age_years", "mammography files have age bands only"},
    {"POPTBR01.DBF", "datasus.population", "sex", "the table of 2001 is not by sex"},
    {"POPTBR01.DBF", "datasus.population", "area", "the table of 2001 is not by area"},
    {"POPTBR01.DBF", "datasus.population", "age_band", "the table of 2001 is not by age"},
};

// The fields are compared as std::string because == on two const char* would compare addresses. An
// entry matches when its file is "" or this file, its source id equals this one, and its column is
// "" or this column.
bool allowed(const std::string& file, const std::string& source_id, const std::string& column) {
  return std::any_of(std::begin(kAllowedDefaults), std::end(kAllowedDefaults), [&](const AllowedDefault& a) {
    return (a.file == std::string() || a.file == file) && a.source_id == source_id &&
           (a.column == std::string() || a.column == column);
  });
}

// Each file's mapped batch is compared column by column with what the same source gives for a
// table of equal row count whose only field, OUTRO, no adapter reads. A column counts as default
// when it equals that column or is entirely null. Unless kAllowedDefaults excuses it for this file
// and source, that is a failure.
TEST(RealFiles, NoColumnIsLeftAtItsDefaultWhereTheFileHoldsIt) {
  for (const auto& [file, make] : kRealFiles) {
    SCOPED_TRACE(file);
    // The file's fields alone: mapped under a name that tells nothing (no disease, no kind
    // of exam), and compared with what a table without any mapped field gives under it.
    constexpr std::string_view kNameTellingNothing = "ZZZZ0000";
    auto raw = decoded(file);
    ASSERT_NE(raw, nullptr);
    // The neutral name keeps out anything a file name could add, such as a disease or an exam
    // kind, so only the file's fields can make a column differ.
    auto batch = mapped(make)->normalise_table(*raw, kNameTellingNothing).value();
    ASSERT_GT(batch->num_rows(), 0);
    // The same row count gives the default columns the same length, so Equals cannot differ on
    // length alone.
    auto defaults = mapped(make)->normalise_table(*testing::unrelated_table(static_cast<int>(batch->num_rows())),
                                                  kNameTellingNothing);
    ASSERT_TRUE(defaults.ok());
    // The source id that kAllowedDefaults entries are matched against, read from a fresh source's
    // metadata.
    const std::string source_id(make()->metadata().id);
    for (int i = 0; i < batch->num_columns(); ++i) {
      const std::string name = batch->schema()->field(i)->name();
      // Columns are paired by index, which relies on one source giving both tables the same schema
      // order.
      const bool all_default = batch->column(i)->Equals(*(*defaults)->column(i)) ||
                               batch->column(i)->null_count() == batch->num_rows();
      if (allowed(file, source_id, name)) continue;
      EXPECT_FALSE(all_default) << source_id << " column " << name << " holds only its default";
    }
  }
}

// ---- raw field names -------------------------------------------------------------------

// A DBF field name has at most 10 bytes: a longer name in a mapping never matches a field
// of a DATASUS file. (Sources that read the publishers' CSV or JSON exports name longer
// fields and are not listed.)
TEST(RealFiles, EveryFieldADatasusMappingReadsCanBeADbfFieldName) {
  // Eight DATASUS sources whose mappings read DBF fields.
  for (SourceMaker make : {make_sih_source, make_sim_source, make_sinasc_source, make_sinan_source,
                           make_siasus_source, make_cnes_source, make_sipni_source, make_siscan_source}) {
    const auto source = mapped(make);
    for (const std::string& field : source->fields_read()) {
      // Every name fields_read reports must fit the 10 bytes a DBF field name can hold.
      EXPECT_LE(field.size(), 10u) << source->metadata().id << " reads " << field;
    }
  }
}

// The stem is the last path segment without its extension, whether the location is an FTP URL, a
// relative path or a bare stem.
TEST(RealFiles, FileStemOfALocation) {
  EXPECT_EQ(file_stem_of("ftp://ftp.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DORR2022.dbc"), "DORR2022");
  EXPECT_EQ(file_stem_of("ftp://host/dissemin/publicos/SIM/CID9/DORES/DORPI93.DBC"), "DORPI93");
  EXPECT_EQ(file_stem_of("PNI/DADOS/DPNIRN02.DBF"), "DPNIRN02");
  EXPECT_EQ(file_stem_of("RDAC2203"), "RDAC2203");
}

}  // namespace
}  // namespace vantora
