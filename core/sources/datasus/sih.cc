// Hospital admissions (SIH, "RD" reduced AIH files): one row per authorisation of
// hospital admission, one file per federative unit and month of competence.
//
// Real RD files store DT_INTER and DT_SAIDA as 8-character text fields (type C,
// YYYYMMDD), so the dates are read with that declared text pattern as well as from DBF
// date fields; an invalid or blank text date stays 1970-01-01. MORTE is a numeric
// field (N1) in real files: numeric 1, like the text "1", marks a death.
//
// Files before 2008 write the dates as C6 YYMMDD, the secondary diagnosis in DIAG_SEC and
// the ICU days in UTI_TOTAL. From 2015 on DIAG_SECUN is zero-filled and the secondary
// diagnoses are DIAGSEC1 to DIAGSEC9: the column holds the first ICD-10 code among them.
// The age is COD_IDADE (unit: 2 days, 3 months, 4 years, 5 a hundred years and more)
// with the amount in IDADE. Files before 1998 code diagnoses in ICD-9, as six digits
// (RDRR9504: 008460, malaria 084.6): the main diagnosis is then the ICD-10 category the
// crosswalk pairs one to one with the ICD-9 category, and null where there is none (the
// ICD-9 code stays in DIAG_PRINC). A blank diagnosis is Z00, the column's stand-in for
// none.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

constexpr std::string_view kDirectory = "/dissemin/publicos/SIHSUS/200801_/Dados/";

std::string file_name(const FetchParams& params) {
  return join("RD", jurisdiction_or(params, "BR"), short_year(params), month_text(params), ".dbc");
}

std::string primary(const FetchParams& params) { return datasus_primary(kDirectory, file_name(params)); }

std::vector<std::string> mirrors(const FetchParams& params) { return datasus_mirrors(kDirectory, file_name(params)); }

}  // namespace

SourcePtr make_sih_source() {
  static const ColumnMapping kColumns[] = {
      {"record_id", arrow::utf8(), kRequired, record_id_or_generated("N_AIH", "AIH")},
      {"municipality_residence", arrow::utf8(), kRequired, municipality_code("MUNIC_RES")},
      {"municipality_hospital", arrow::utf8(), kRequired, municipality_code("MUNIC_MOV")},
      {"admission_date", arrow::date32(), kRequired, date_or_epoch("DT_INTER", TextDate::kYearMonthDayOrShort)},
      {"discharge_date", arrow::date32(), kRequired, date_or_epoch("DT_SAIDA", TextDate::kYearMonthDayOrShort)},
      {"length_of_stay_days", arrow::uint16(), kRequired, u16_or_zero("DIAS_PERM")},
      {"main_diagnosis_icd10", arrow::utf8(), kNullable, icd10_code("DIAG_PRINC", "Z00", "")},
      {"secondary_diagnosis_icd10", arrow::utf8(), kNullable,
       first_icd10_code({"DIAG_SECUN", "DIAGSEC1", "DIAGSEC2", "DIAGSEC3", "DIAGSEC4", "DIAGSEC5", "DIAGSEC6",
                        "DIAGSEC7", "DIAGSEC8", "DIAGSEC9", "DIAG_SEC"})},
      {"procedure_sigtap", arrow::utf8(), kRequired, text_or_default("PROC_REA", "0000000000", 10)},
      {"total_paid_amount", arrow::float64(), kRequired, f64_or_zero("VAL_TOT")},
      {"icu_days", arrow::uint16(), kRequired, first_u16_or({"UTI_MES_TO", "UTI_TOTAL"}, 0)},
      {"death_outcome", arrow::boolean(), kRequired, equals_one("MORTE")},
      {"age_years", arrow::uint16(), kNullable, unit_and_amount_age("COD_IDADE", "IDADE", AgePart::kYears)},
      {"age_days", arrow::uint16(), kNullable, unit_and_amount_age("COD_IDADE", "IDADE", AgePart::kDays)},
      {"age_band", arrow::utf8(), kNullable,
       age_band_of(unit_and_amount_age("COD_IDADE", "IDADE", AgePart::kYears))},
      // M or F as in the population tables; SIH writes female as 3 (2 in older files).
      {"sex", arrow::utf8(), kNullable, sex_code("SEXO", '3')},
      // Unknown (null) until the CSAP enrichment classifies the diagnosis: a false here
      // would count every admission as not avoidable wherever the enrichment was not asked for.
      {"is_csap", arrow::boolean(), kNullable, all_null(arrow::boolean())},
  };
  // Age, sex and colour are in death and notification files too; an admission file has
  // the admission's own fields.
  static constexpr std::string_view kAdmissionFields[] = {
      "DIAG_PRINC", "DIAG_SECUN", "DIAS_PERM", "DT_INTER", "DT_SAIDA", "MORTE",
      "MUNIC_MOV",  "MUNIC_RES",  "N_AIH",     "PROC_REA", "UTI_MES_TO", "VAL_TOT"};
  static const SourceDefinition kSih{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sih",
                   .display_name = "Sistema de Informações Hospitalares (SIHSUS RD/AIH - DATASUS)",
                   .publisher = "Ministério da Saúde (Brasil)",
                   .periodicity = "Mensal / Competência",
                   .spatial_granularity = "Municipal (IBGE 7 dígitos)",
                   .first_year = 1998,
                   .last_year = 2024,
                   .category = 0},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
      .mirror_urls = mirrors,
      .assembly_failure = {ErrorKind::kTabularDecoding,
                           "Falha ao gerar RecordBatch canônico de morbidade hospitalar: "},
      .identifying_fields = kAdmissionFields,
  };
  return std::make_shared<MappedSource>(kSih);
}

}  // namespace vantora
