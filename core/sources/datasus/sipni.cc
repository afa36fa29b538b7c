// Immunisation (SI-PNI), one file per federative unit and year. A row is a count of
// doses: dose_count doses of one vaccine and dose order. The published DPNIuuYY files
// aggregate, so their rows count the doses given in a municipality (MUNIC) to one age
// band (FX_ETARIA) in the year, with no date, facility, lot, age or sex of a single dose;
// a layout of single doses (without QT_DOSE) gives rows of one dose each.
//
// The files are plain DBF (no .dbc compression), PNI/DADOS/DPNIuuYY.DBF.
//
// Dates are read from DBF date fields only: no DATASUS file layout with DT_VACINA or
// DATA_APLIC as text is known.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/PNI/DADOS/", "DPNI",
              upper_case(jurisdiction_or(params, "BR")), short_year(params), ".DBF");
}

}  // namespace

SourcePtr make_sipni_source() {
  static const ColumnMapping kColumns[] = {
      {"vaccination_event_id", arrow::utf8(), kRequired, record_id_or_generated("ID_DOSE", "VAC")},
      {"vaccine_code", arrow::utf8(), kRequired, first_text_or({"COD_VACINA", "IMUNO"}, "00", 3)},
      {"vaccine_name", arrow::utf8(), kRequired, first_text_or({"DS_VACINA", "NOME_VAC"}, "VACINA PADRAO SUS", 20)},
      {"dose_order", arrow::utf8(), kRequired, first_text_or({"DOSE", "TP_DOSE"}, "D1", 2)},
      {"vaccination_date", arrow::date32(), kRequired, first_date_or_epoch({"DT_VACINA", "DATA_APLIC"})},
      {"patient_municipality", arrow::utf8(), kRequired,
       first_municipality_code({"MUN_RESID", "CODMUNRES", "MUNIC"})},
      {"vaccination_facility_cnes", arrow::utf8(), kRequired, text_or_default("CNES_ESTAB", "0000000", 7)},
      {"lot_number", arrow::utf8(), kNullable, optional_text("LOTE", 10)},
      {"patient_age_years", arrow::uint8(), kNullable, optional_u8("IDADE")},
      {"patient_sex", arrow::utf8(), kNullable, sex_code("SEXO")},
      {"dose_count", arrow::uint32(), kRequired, u32_or_one("QT_DOSE")},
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
      .shape = FetchShape::kDatasusTable,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSipni);
}

}  // namespace vantora
