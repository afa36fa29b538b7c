// Notifiable diseases (SINAN, preliminary files): one row per notification, one file per
// disease, federative unit and year. The disease is a SINAN code such as DENG.
//
// SINAN files store their dates as DBF date fields (type D). The onset date stays null
// where the file has none, unlike the notification date, which falls back to 1970-01-01.
// NU_IDADE_N is SINAN's four-digit age code (4041 is 41 years, 3008 8 months).
//
// Files before 2007 have no ID_AGRAVO: their disease is the one the file's name starts
// with (CHAGBR05 is acute Chagas disease), by the table below; and they keep criterion,
// classification and outcome in CON_CRITER, CON_CLASSI and CON_EVOLUC.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SINAN/DADOS/PRELIM/",
              upper_case(filter_or(params, "disease", "DENG")), upper_case(jurisdiction_or(params, "BR")),
              short_year(params), ".dbc");
}

// SINAN's four-letter disease codes, as the files' names begin, and the ICD-10 code its
// ID_AGRAVO field gives each disease.
const FileNameCodes kDiseaseOfFileName = {
    {"DENG", "A90"},  {"CHIK", "A920"}, {"ZIKA", "A928"}, {"HANT", "A988"}, {"PEST", "A209"},
    {"CHAG", "B570"}, {"LEPT", "A279"}, {"MALA", "B54"},  {"TUBE", "A169"}, {"HANS", "A309"},
    {"MENI", "G039"}, {"COQU", "A37"},  {"DIFT", "A36"},  {"TETA", "A35"},  {"TETN", "A33"},
    {"FAMA", "A959"}, {"RAIV", "A829"}, {"LEIV", "B550"}, {"LTAN", "B551"}, {"ESQU", "B659"},
    {"FTIF", "A01"},  {"COLE", "A00"},  {"BOTU", "A051"}, {"SIFC", "A509"}, {"SIFG", "O981"},
    {"SIFA", "A53"},  {"HEPA", "B19"},  {"TOXC", "P371"}, {"TOXG", "O986"}, {"FMAC", "A779"},
};

}  // namespace

SourcePtr make_sinan_source() {
  static const ColumnMapping kColumns[] = {
      {"notification_id", arrow::utf8(), kRequired, record_id_or_generated("NU_NOTIFIC", "SINAN")},
      // The disease's ICD-10 code; A90 (dengue) stands for a missing one.
      {"disease_code", arrow::utf8(), kRequired,
       text_or_file_name_code("ID_AGRAVO", text_or_default("ID_AGRAVO", "A90", 6), kDiseaseOfFileName)},
      {"notification_date", arrow::date32(), kRequired, date_or_epoch("DT_NOTIFIC")},
      {"symptom_onset_date", arrow::date32(), kNullable, optional_date("DT_SIN_PRI")},
      {"patient_municipality", arrow::utf8(), kRequired, municipality_code("ID_MN_RESI")},
      {"notification_municipality", arrow::utf8(), kRequired, municipality_code("ID_MUNICIP")},
      // Reserved for an H3 cell; this source does not fill it.
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"age_years", arrow::uint16(), kNullable, four_digit_age("NU_IDADE_N", AgePart::kYears)},
      {"age_days", arrow::uint16(), kNullable, four_digit_age("NU_IDADE_N", AgePart::kDays)},
      {"age_band", arrow::utf8(), kNullable, age_band_of(four_digit_age("NU_IDADE_N", AgePart::kYears))},
      {"sex", arrow::utf8(), kNullable, text_or_default("CS_SEXO", "U", 6)},
      {"diagnostic_criterion", arrow::utf8(), kNullable, first_nonempty_text({"CRITERIO", "CON_CRITER"}, 4)},
      {"case_classification", arrow::utf8(), kNullable, first_nonempty_text({"CLASSI_FIN", "CON_CLASSI"}, 4)},
      {"closure_outcome", arrow::utf8(), kNullable, first_nonempty_text({"EVOLUCAO", "CON_EVOLUC"}, 4)},
  };
  static const SourceDefinition kSinan{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sinan",
                   .display_name = "SINAN - Sistema de Informação de Agravos de Notificação",
                   .publisher = "DATASUS / Ministério da Saúde",
                   .periodicity = "Diária / Semanal / Mensal",
                   .spatial_granularity = "Município / UF (IBGE)",
                   .first_year = 1998,
                   .last_year = 2026,
                   .category = 0},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSinan);
}

}  // namespace vantora
