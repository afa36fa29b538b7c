// Notifiable diseases (SINAN, preliminary files): one row per notification, one file per
// disease, federative unit and year. The disease is a SINAN code such as DENG.
//
// SINAN files store their dates as DBF date fields (type D). The onset date stays null
// where the file has none, unlike the notification date, which falls back to 1970-01-01.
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

}  // namespace

SourcePtr make_sinan_source() {
  static const ColumnMapping kColumns[] = {
      {"notification_id", arrow::utf8(), kRequired, record_id_or_generated("NU_NOTIFIC", "SINAN")},
      // The disease's ICD-10 code; A90 (dengue) stands for a missing one.
      {"disease_code", arrow::utf8(), kRequired, text_or_default("ID_AGRAVO", "A90", 6)},
      {"notification_date", arrow::date32(), kRequired, date_or_epoch("DT_NOTIFIC")},
      {"symptom_onset_date", arrow::date32(), kNullable, optional_date("DT_SIN_PRI")},
      {"patient_municipality", arrow::utf8(), kRequired, municipality_code("ID_MN_RESI")},
      {"notification_municipality", arrow::utf8(), kRequired, municipality_code("ID_MUNICIP")},
      // Reserved for an H3 cell; this source does not fill it.
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      // NU_IDADE_N as stored: SINAN's own coded age (e.g. 4035), not decoded here.
      {"age_years", arrow::uint16(), kNullable, optional_u16("NU_IDADE_N")},
      {"sex", arrow::utf8(), kNullable, text_or_default("CS_SEXO", "U", 6)},
      {"diagnostic_criterion", arrow::utf8(), kNullable, optional_text("CRITERIO", 4)},
      {"case_classification", arrow::utf8(), kNullable, optional_text("CLASSI_FIN", 4)},
      {"closure_outcome", arrow::utf8(), kNullable, optional_text("EVOLUCAO", 4)},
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
