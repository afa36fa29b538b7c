// Food and nutrition surveillance (SISVAN): one row per nutritional assessment, one file
// per federative unit and year.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SISVAN/DADOS/", "VAN_",
              upper_case(jurisdiction_or(params, "BR")), "_", year_text(params), ".dbc");
}

}  // namespace

SourcePtr make_sisvan_source() {
  static const ColumnMapping kColumns[] = {
      {"assessment_id", arrow::utf8(), kRequired},
      {"assessment_date", arrow::date32(), kRequired},
      {"patient_municipality", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"age_months", arrow::uint16(), kRequired},
      {"sex", arrow::utf8(), kRequired},
      {"weight_kg", arrow::float32(), kRequired},
      {"height_cm", arrow::float32(), kRequired},
      {"bmi", arrow::float32(), kNullable},
      {"who_growth_classification", arrow::utf8(), kNullable},
  };
  static const SourceDefinition kSisvan{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sisvan",
                   .display_name = "SISVAN - Sistema de Vigilância Alimentar e Nutricional",
                   .publisher = "Ministério da Saúde / SAPS",
                   .periodicity = "Mensal / Anual",
                   .spatial_granularity = "Município / UBS (IBGE)",
                   .first_year = 2008,
                   .last_year = 2026,
                   .category = 2},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSisvan);
}

}  // namespace vantora
