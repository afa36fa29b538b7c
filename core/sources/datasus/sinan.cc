// Notifiable diseases (SINAN, preliminary files): one row per notification, one file per
// disease, federative unit and year. The disease is a SINAN code such as DENG.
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
      {"notification_id", arrow::utf8(), kRequired},
      {"disease_code", arrow::utf8(), kRequired},
      {"notification_date", arrow::date32(), kRequired},
      {"symptom_onset_date", arrow::date32(), kNullable},
      {"patient_municipality", arrow::utf8(), kRequired},
      {"notification_municipality", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"age_years", arrow::uint16(), kNullable},
      {"sex", arrow::utf8(), kNullable},
      {"diagnostic_criterion", arrow::utf8(), kNullable},
      {"case_classification", arrow::utf8(), kNullable},
      {"closure_outcome", arrow::utf8(), kNullable},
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
