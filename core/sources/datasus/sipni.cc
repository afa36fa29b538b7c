// Immunisation (SI-PNI): one row per dose applied, one file per federative unit and year.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/PNI/DADOS/", "PNI",
              upper_case(jurisdiction_or(params, "BR")), short_year(params), ".dbc");
}

}  // namespace

SourcePtr make_sipni_source() {
  static const ColumnMapping kColumns[] = {
      {"vaccination_event_id", arrow::utf8(), kRequired},
      {"vaccine_code", arrow::utf8(), kRequired},
      {"vaccine_name", arrow::utf8(), kRequired},
      {"dose_order", arrow::utf8(), kRequired},
      {"vaccination_date", arrow::date32(), kRequired},
      {"patient_municipality", arrow::utf8(), kRequired},
      {"vaccination_facility_cnes", arrow::utf8(), kRequired},
      {"lot_number", arrow::utf8(), kNullable},
      {"patient_age_years", arrow::uint8(), kNullable},
      {"patient_sex", arrow::utf8(), kNullable},
  };
  static const SourceDefinition kSipni{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sipni",
                   .display_name = "SI-PNI / RNDS - Sistema de Informações do Programa Nacional de Imunizações",
                   .publisher = "DATASUS / CGPNI / Ministério da Saúde",
                   .periodicity = "Diária / Mensal",
                   .spatial_granularity = "Município / Estabelecimento (CNES)",
                   .first_year = 1994,
                   .last_year = 2026,
                   .category = 1},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSipni);
}

}  // namespace vantora
