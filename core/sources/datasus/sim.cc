// Mortality (SIM, "DO" files): one row per death certificate, one file per federative
// unit and year.
//
// Real DO files store DTOBITO as an 8-character text field (type C) in DDMMYYYY order, so
// the date is read with that declared text pattern as well as from a DBF date field; an
// invalid or blank text date stays 1970-01-01. IDADE is the three-character DATASUS age
// code (unit digit, two-digit amount).
//
// Files of the ICD-9 era (before 1996, DORuuYY) have another layout: DATAOBITO (C6 YYMMDD,
// day 00 where only the month was known: read as the month's first day), MUNIRES, and
// ICD-9 causes. Their causes enter the ICD-10 column only where the crosswalk pairs the
// two categories one to one (null otherwise); their maternal deaths are ICD-9 630-676.
// No DO layout has a maternal-death flag (1996-2005 files have OBITOGRAV/OBITOPUERP, which
// only say when the death happened): a death is maternal by its underlying cause.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

constexpr std::string_view kDirectory = "/dissemin/publicos/SIM/CID10/DORES/";

std::string file_name(const FetchParams& params) {
  return join("DO", jurisdiction_or(params, "BR"), year_text(params), ".dbc");
}

std::string primary(const FetchParams& params) { return datasus_primary(kDirectory, file_name(params)); }

std::vector<std::string> mirrors(const FetchParams& params) { return datasus_mirrors(kDirectory, file_name(params)); }

// The field only the ICD-9-era layout has.
constexpr const char* kIcd9Layout = "DATAOBITO";

}  // namespace

SourcePtr make_sim_source() {
  static const ColumnMapping kColumns[] = {
      {"record_id", arrow::utf8(), kRequired, record_id_or_generated("NUMERODO", "SIM")},
      {"country_iso3", arrow::utf8(), kRequired, constant_text("BRA")},
      {"jurisdiction_code", arrow::utf8(), kRequired, first_municipality_code({"CODMUNRES", "MUNIRES"})},
      // Reserved for an H3 cell; this source does not fill it.
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"event_date", arrow::date32(), kRequired,
       first_dated_or_epoch({{"DTOBITO", TextDate::kDayMonthYear}, {"DATAOBITO", TextDate::kShortYearMonthDay}})},
      // R99 (ill-defined cause) where the file gives none; null for an ICD-9 cause
      // without a one-to-one ICD-10 category.
      {"underlying_cause_icd10", arrow::utf8(), kNullable, icd10_code("CAUSABAS", "R99", kIcd9Layout)},
      // Reserved: DO files code causes in ICD-10 only.
      {"underlying_cause_icd11", arrow::utf8(), kNullable, all_null(arrow::utf8())},
      {"age_years", arrow::uint16(), kNullable, age_code_years("IDADE")},
      {"age_days", arrow::uint16(), kNullable, age_code_days("IDADE")},
      {"age_band", arrow::utf8(), kNullable, age_band_of(age_code_years("IDADE"))},
      {"sex", arrow::utf8(), kNullable, sex_code("SEXO")},
      {"race_ethnicity", arrow::utf8(), kNullable, race_name()},
      {"maternal_death", arrow::boolean(), kNullable, maternal_cause("CAUSABAS", kIcd9Layout)},
  };
  // Residence, sex and colour are in birth files too; a death file has the date of death
  // or the underlying cause.
  static constexpr std::string_view kDeathFields[] = {"CAUSABAS", "DTOBITO"};
  static const SourceDefinition kSim{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sim",
                   .display_name = "Sistema de Informações sobre Mortalidade (SIM/DATASUS)",
                   .publisher = "Ministério da Saúde (Brasil)",
                   .periodicity = "Diária / Anual",
                   .spatial_granularity = "Municipal (IBGE 7 dígitos)",
                   .first_year = 1979,
                   .last_year = 2024,
                   .category = 1},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
      .mirror_urls = mirrors,
      .assembly_failure = {ErrorKind::kTabularDecoding, "Falha ao gerar RecordBatch canônico de mortalidade: "},
      .identifying_fields = kDeathFields,
  };
  return std::make_shared<MappedSource>(kSim);
}

}  // namespace vantora
