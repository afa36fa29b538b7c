// Outpatient production (SIA): one row per production record of a facility, one file per
// sub-system (PA by default), federative unit and month.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SIASUS/200801_/Dados/",
              upper_case(filter_or(params, "sub_system", "PA")), upper_case(jurisdiction_or(params, "BR")),
              short_year(params), month_text(params), ".dbc");
}

}  // namespace

SourcePtr make_siasus_source() {
  static const ColumnMapping kColumns[] = {
      {"record_id", arrow::utf8(), kRequired},
      {"patient_municipality", arrow::utf8(), kRequired},
      {"facility_cnes", arrow::utf8(), kRequired},
      {"facility_municipality", arrow::utf8(), kRequired},
      {"procedure_sigtap", arrow::utf8(), kRequired},
      {"service_date", arrow::date32(), kRequired},
      {"main_diagnosis_icd10", arrow::utf8(), kNullable},
      {"quantity_produced", arrow::uint32(), kRequired},
      {"total_paid_amount", arrow::float64(), kRequired},
      {"patient_sex", arrow::utf8(), kNullable},
      {"patient_age_years", arrow::uint16(), kNullable},
  };
  static const SourceDefinition kSiasus{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.siasus",
                   .display_name = "SIASUS - Sistema de Informações Ambulatoriais do SUS",
                   .publisher = "DATASUS / Ministério da Saúde",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Estabelecimento (CNES)",
                   .first_year = 1994,
                   .last_year = 2026,
                   .category = 4},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSiasus);
}

}  // namespace vantora
