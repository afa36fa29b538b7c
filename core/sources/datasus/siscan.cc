// Cancer screening (SISCAN): one row per screening exam, one file per exam type (MAM by
// default), federative unit and year.
//
// Dates are read from DBF date fields only: no DATASUS file layout with DT_EXAME or
// DT_COLETA as text is known.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SISCAN/DADOS/",
              upper_case(filter_or(params, "exam_type", "MAM")), upper_case(jurisdiction_or(params, "BR")),
              short_year(params), ".dbc");
}

}  // namespace

SourcePtr make_siscan_source() {
  static const ColumnMapping kColumns[] = {
      {"exam_id", arrow::utf8(), kRequired, first_id_or_generated({"CO_EXAME", "NU_PEDIDO"}, "EXAM")},
      // Cytology (CITO...) and colposcopy (COLO...) exams screen for cervical cancer.
      {"cancer_type", arrow::utf8(), kRequired, text_containing_or("TP_EXAME", {"CITO", "COLO"}, "CERVICAL", "BREAST")},
      {"exam_date", arrow::date32(), kRequired, first_date_or_epoch({"DT_EXAME", "DT_COLETA"})},
      {"patient_municipality", arrow::utf8(), kRequired,
       first_municipality_code({"CO_MUNICIPIO_IBGE", "CODMUNRES"})},
      {"patient_age_years", arrow::uint8(), kRequired, u8_or("NU_IDADE", 50)},
      {"clinical_indication", arrow::utf8(), kNullable, optional_text("DS_INDICACAO_CLINICA", 16)},
      {"diagnostic_result", arrow::utf8(), kRequired,
       first_text_or({"DS_RESULTADO_DIAGNOSTICO", "DS_CONCLUSAO"}, "BI-RADS 1 / NORMAL", 20)},
      {"biopsy_recommended", arrow::boolean(), kRequired, first_bool_or({"ST_RECOMENDA_BIOPSIA"}, false)},
  };
  static const SourceDefinition kSiscan{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.siscan",
                   .display_name = "SISCAN / SISMAMA / SISCOLO - Sistema de Informação do Câncer",
                   .publisher = "INCA / DATASUS / Ministério da Saúde",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Estabelecimento (IBGE)",
                   .first_year = 2013,
                   .last_year = 2026,
                   .category = 0},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSiscan);
}

}  // namespace vantora
