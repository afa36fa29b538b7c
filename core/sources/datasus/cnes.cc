// Registry of health establishments (CNES): one row per establishment, one file per
// file type (ST by default), federative unit and month.
//
// No date is read: COMPETEN, the competence month (C6 YYYYMM in real ST files), is kept as
// text.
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
      {"cnes_id", arrow::utf8(), kRequired, text_or_default("CNES", "0000000", 7)},
      {"facility_name", arrow::utf8(), kRequired,
       first_text_or({"NOMEFANT", "RAZAOSOC"}, "ESTABELECIMENTO DE SAUDE", 30)},
      {"jurisdiction_code", arrow::utf8(), kRequired, municipality_code("CODUFMUN")},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"management_type", arrow::utf8(), kRequired, text_or_default("TPGESTAO", "M", 1)},
      {"facility_type_code", arrow::utf8(), kRequired, text_or_default("TP_UNID", "00", 2)},
      {"has_emergency_care", arrow::boolean(), kRequired, first_bool_or({"ATEND_PRONTO_SOCORRO", "ATENDURG"}, false)},
      {"total_surgical_beds", arrow::uint16(), kRequired, u16_or_zero("QTLEITOCIRURGICO")},
      {"total_clinical_beds", arrow::uint16(), kRequired, u16_or_zero("QTLEITOCLINICO")},
      {"total_icu_beds_sus", arrow::uint16(), kRequired, u16_or_zero("QTLEITOUTI_SUS")},
      {"total_icu_beds_non_sus", arrow::uint16(), kRequired, u16_or_zero("QTLEITOUTI_NAOSUS")},
      {"competence_year_month", arrow::utf8(), kRequired, text_or_default("COMPETEN", "202401", 6)},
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
