// Outpatient production (SIA): one row per production record of a facility, one file per
// sub-system (PA by default), federative unit and month.
//
// Files from 2008 on store PA_CMP, the competence month, as 6-character text YYYYMM: it is
// read as the first day of that month (an invalid month stays 1970-01-01). No mapped field
// of a known SIA layout holds a full date, as DBF date or as text. Files before 2008 have
// their month in PA_DATREF (YYMM or YYYYMM), the unit's 6-digit SIA code in PA_CODUNI
// (kept as written), and no PA_PROC_ID (their PA_CODPRO is of the older procedure table,
// not SIGTAP), PA_MUNPCN, PA_SEXO or PA_IDADE, so those columns take their defaults.
//
// The other groups name the same facts otherwise, and each column reads the first of the
// names: APAC (AP_*: AP_CODUNI, AP_CMP, AP_PRIPAL, AP_VL_AP, AP_SEXO, AP_COIDADE with
// AP_NUIDADE, AP_MUNPCN, AP_CIDPRI; one row is one authorisation, without a quantity),
// BPA-I (BI: CODUNI, UFMUN, PROC_ID, DT_ATEND, CIDPRI, QT_APROV, VL_APROV, SEXOPAC,
// TPIDADEPAC with IDADEPAC, MUNPAC) and RAAS (PS, SAD: CNES_EXEC, UFMUN, DT_ATEND, CIDPRI,
// SEXOPAC, TPIDADEPAC with IDADEPAC, MUNPAC, PA_PROC_ID, PA_QTDPRO; no amount paid).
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
      {"patient_municipality", arrow::utf8(), kRequired, first_municipality_code({"PA_MUNPCN", "AP_MUNPCN", "MUNPAC"})},
      {"facility_cnes", arrow::utf8(), kRequired,
       first_text_or({"PA_CODUNI", "AP_CODUNI", "CODUNI", "CNES_EXEC"}, "0000000", 7)},
      {"facility_municipality", arrow::utf8(), kRequired, first_municipality_code({"PA_UFMUN", "AP_UFMUN", "UFMUN"})},
      {"procedure_sigtap", arrow::utf8(), kRequired,
       first_text_or({"PA_PROC_ID", "AP_PRIPAL", "PROC_ID"}, "0000000000", 10)},
      {"service_date", arrow::date32(), kRequired,
       first_dated_or_epoch({{"PA_CMP", TextDate::kYearMonth},
                             {"AP_CMP", TextDate::kYearMonth},
                             {"DT_ATEND", TextDate::kYearMonth},
                             {"PA_DATREF", TextDate::kYearMonthOrShort}})},
      {"main_diagnosis_icd10", arrow::utf8(), kNullable, first_nonempty_text({"PA_CIDPRI", "AP_CIDPRI", "CIDPRI"}, 4)},
      {"quantity_produced", arrow::uint32(), kRequired, first_u32_or({"PA_QTDPRO", "QT_APROV"}, 1)},
      {"total_paid_amount", arrow::float64(), kRequired, first_f64_or({"PA_VALPRO", "AP_VL_AP", "VL_APROV"}, 0.0)},
      {"patient_sex", arrow::utf8(), kNullable, first_nonempty_text({"PA_SEXO", "AP_SEXO", "SEXOPAC"}, 1)},
      {"patient_age_years", arrow::uint16(), kNullable,
       first_valid_of({optional_u16("PA_IDADE"), unit_and_amount_age("AP_COIDADE", "AP_NUIDADE", AgePart::kYears),
                       unit_and_amount_age("TPIDADEPAC", "IDADEPAC", AgePart::kYears)})},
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
