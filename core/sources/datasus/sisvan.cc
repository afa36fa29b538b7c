// Food and nutrition surveillance (SISVAN): one row per nutritional assessment, one file
// per federative unit and year.
//
// DT_ACOMP is read from DBF date fields only: no DATASUS file layout storing it as text is
// known.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Builds the FTP path from "VAN_", the upper-cased federative unit (BR when none is given), an
// underscore and year_text, ending in .dbc. The SINAN and SI-PNI paths use short_year instead.
std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SISVAN/DADOS/", "VAN_",
              upper_case(jurisdiction_or(params, "BR")), "_", year_text(params), ".dbc");
}

}  // namespace

SourcePtr make_sisvan_source() {
  // Required numeric fields fall back to zero, so an age, weight or height of 0 means an
  // unreadable field, not a measurement. The BMI, by contrast, stays nullable and is given NU_IMC
  // along with the weight and height fields. The classification takes DS_FAIXA_IMC first, then
  // CLAS_ESTADO_NUTRICIONAL.
  static const ColumnMapping kColumns[] = {
      {"assessment_id", arrow::utf8(), kRequired, record_id_or_generated("ID_ACOMP", "NUTRI")},
      {"assessment_date", arrow::date32(), kRequired, date_or_epoch("DT_ACOMP")},
      {"patient_municipality", arrow::utf8(), kRequired,
       first_municipality_code({"CO_MUNICIPIO_IBGE", "CODMUNRES"})},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"age_months", arrow::uint16(), kRequired, u16_or_zero("NU_IDADE_MESES")},
      {"sex", arrow::utf8(), kRequired, sex_code("SG_SEXO")},
      {"weight_kg", arrow::float32(), kRequired, f32_or_zero("NU_PESO")},
      {"height_cm", arrow::float32(), kRequired, f32_or_zero("NU_ALTURA")},
      {"bmi", arrow::float32(), kNullable, body_mass_index("NU_IMC", "NU_PESO", "NU_ALTURA")},
      {"who_growth_classification", arrow::utf8(), kNullable,
       first_optional_text({"DS_FAIXA_IMC", "CLAS_ESTADO_NUTRICIONAL"}, 12)},
  };
  // Built once as a function-local static, so every source this function returns reads the same
  // definition and its column table.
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
  // Each call returns a new MappedSource, but all of them wrap the one static kSisvan.
  return std::make_shared<MappedSource>(kSisvan);
}

}  // namespace vantora
