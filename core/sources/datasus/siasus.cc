// Outpatient production (SIA): one row per production record of a facility, one file per
// sub-system (PA by default), federative unit and month.
//
// Files from 2008 on store PA_CMP, the competence month, as 6-character text YYYYMM: it is
// read as the first day of that month (an invalid month stays 1970-01-01). No mapped field
// of a known SIA layout holds a full date, as DBF date or as text. The 2006 layout has no
// PA_CMP (its month is PA_DATREF), PA_PROC_ID, PA_MUNPCN, PA_SEXO or PA_IDADE, so those
// columns take their defaults for such files.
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
      {"record_id", arrow::utf8(), kRequired, record_id_or_generated("PA_DOC_ID", "AMB")},
      {"patient_municipality", arrow::utf8(), kRequired, municipality_code("PA_MUNPCN")},
      {"facility_cnes", arrow::utf8(), kRequired, text_or_default("PA_CODUNI", "0000000", 7)},
      {"facility_municipality", arrow::utf8(), kRequired, municipality_code("PA_UFMUN")},
      {"procedure_sigtap", arrow::utf8(), kRequired, text_or_default("PA_PROC_ID", "0000000000", 10)},
      {"service_date", arrow::date32(), kRequired, date_or_epoch("PA_CMP", TextDate::kYearMonth)},
      {"main_diagnosis_icd10", arrow::utf8(), kNullable, optional_text("PA_CIDPRI", 4)},
      {"quantity_produced", arrow::uint32(), kRequired, u32_or_one("PA_QTDPRO")},
      {"total_paid_amount", arrow::float64(), kRequired, f64_or_zero("PA_VALPRO")},
      {"patient_sex", arrow::utf8(), kNullable, optional_text("PA_SEXO", 1)},
      {"patient_age_years", arrow::uint16(), kNullable, optional_u16("PA_IDADE")},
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
