// Registry of health establishments (CNES): one row per establishment, one file per
// file type (ST by default), federative unit and month.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The directory carries the file type as the caller wrote it; the file name upper-cased.
std::string primary(const FetchParams& params) {
  const std::string type = filter_or(params, "type", "ST");
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/CNES/200508_/Dados/", type, "/", upper_case(type),
              upper_case(jurisdiction_or(params, "BR")), short_year(params), month_text(params), ".dbc");
}

}  // namespace

SourcePtr make_cnes_source() {
  static const ColumnMapping kColumns[] = {
      {"cnes_id", arrow::utf8(), kRequired},
      {"facility_name", arrow::utf8(), kRequired},
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"management_type", arrow::utf8(), kRequired},
      {"facility_type_code", arrow::utf8(), kRequired},
      {"has_emergency_care", arrow::boolean(), kRequired},
      {"total_surgical_beds", arrow::uint16(), kRequired},
      {"total_clinical_beds", arrow::uint16(), kRequired},
      {"total_icu_beds_sus", arrow::uint16(), kRequired},
      {"total_icu_beds_non_sus", arrow::uint16(), kRequired},
      {"competence_year_month", arrow::utf8(), kRequired},
  };
  static const SourceDefinition kCnes{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.cnes",
                   .display_name = "CNES - Cadastro Nacional de Estabelecimentos de Saúde",
                   .publisher = "DATASUS / Ministério da Saúde",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Estabelecimento / Município (IBGE)",
                   .first_year = 2005,
                   .last_year = 2026,
                   .category = 4},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kCnes);
}

}  // namespace vantora
