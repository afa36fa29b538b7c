// Cancer screening (SISCAN): one row per screening exam, one file per exam type (MAM by
// default), federative unit and year.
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
      {"exam_id", arrow::utf8(), kRequired},
      {"cancer_type", arrow::utf8(), kRequired},
      {"exam_date", arrow::date32(), kRequired},
      {"patient_municipality", arrow::utf8(), kRequired},
      {"patient_age_years", arrow::uint8(), kRequired},
      {"clinical_indication", arrow::utf8(), kNullable},
      {"diagnostic_result", arrow::utf8(), kRequired},
      {"biopsy_recommended", arrow::boolean(), kRequired},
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
