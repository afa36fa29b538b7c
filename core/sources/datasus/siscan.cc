// Cancer screening (SISCAN): one row per screening exam, one file per exam type (MAM by
// default), federative unit and year.
//
// Dates are read from DBF date fields; the SISCOLO and SISMAMA files (CCuuYYMM,
// MMuuYYMM, ...) have none, only the competence month DT_ID_COMP (C6 YYYYMM), read as its
// first day. Those files have no exam type field either: the kind of exam is the file's
// name (CC and HC cervical cytology and histology, MM and HM mammography and breast
// histology). Their patient's municipality is CO_PAC_IBG and age CO_PAC_IDA; mammography
// files give the BI-RADS category in CATBIRADS. No layout holds a biopsy recommendation
// the engine reads, so that column stays false.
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

const FileNameCodes kCancerOfFileName = {{"CC", "CERVICAL"}, {"HC", "CERVICAL"}, {"MM", "BREAST"}, {"HM", "BREAST"}};

// CATBIRADS: the BI-RADS assessment category.
const CharCodes kBiRadsCategory = {{'0', "BI-RADS 0"}, {'1', "BI-RADS 1"}, {'2', "BI-RADS 2"}, {'3', "BI-RADS 3"},
                                   {'4', "BI-RADS 4"}, {'5', "BI-RADS 5"}, {'6', "BI-RADS 6"}};

}  // namespace

SourcePtr make_siscan_source() {
  static const ColumnMapping kColumns[] = {
      {"exam_id", arrow::utf8(), kRequired, first_id_or_generated({"CO_EXAME", "NU_PEDIDO"}, "EXAM")},
      // Cytology (CITO...) and colposcopy (COLO...) exams screen for cervical cancer.
      {"cancer_type", arrow::utf8(), kRequired,
       text_or_file_name_code("TP_EXAME", text_containing_or("TP_EXAME", {"CITO", "COLO"}, "CERVICAL", "BREAST"),
                              kCancerOfFileName)},
      {"exam_date", arrow::date32(), kRequired,
       first_dated_or_epoch({{"DT_EXAME"}, {"DT_COLETA"}, {"DT_ID_COMP", TextDate::kYearMonth}})},
      {"patient_municipality", arrow::utf8(), kRequired, first_municipality_code({"CO_PAC_IBG", "CODMUNRES"})},
      {"patient_age_years", arrow::uint8(), kRequired, first_u8_or({"NU_IDADE", "CO_PAC_IDA"}, 50)},
      {"clinical_indication", arrow::utf8(), kNullable, first_nonempty_text({"INDICLINIC"}, 16)},
      {"diagnostic_result", arrow::utf8(), kRequired,
       first_valid_of({coded_text("CATBIRADS", kBiRadsCategory, 9), constant_text("BI-RADS 1 / NORMAL")})},
      {"biopsy_recommended", arrow::boolean(), kRequired, constant_bool(false)},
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
