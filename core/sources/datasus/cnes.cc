// Registry of health establishments (CNES): one row per establishment, one file per
// file type (ST by default), federative unit and month.
//
// No date is read: COMPETEN, the competence month (C6 YYYYMM in real ST files), is kept as
// text.
//
// ST files hold no name: names are in the register table (CADGERuu: FANTASIA, RAZ_SOCI),
// so the name is null for other tables. ST counts beds by type in QTLEITP1 (surgical) and
// QTLEITP2 (clinical); it has no count of ICU beds by SUS and non-SUS. LT files have one
// row per establishment and bed type (TP_LEITO: 1 surgical, 2 clinical; CODLEITO the
// bed's code): a row's counts fill the columns of its type, the others are 0.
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

// TP_LEITO of LT files.
const std::vector<std::string> kSurgicalBeds = {"1"};
const std::vector<std::string> kClinicalBeds = {"2"};
// CODLEITO of the ICU beds: adult, paediatric and neonatal types I to III (74-82), burns
// (83), coronary types II and III (85, 86).
const std::vector<std::string> kIcuBeds = {"74", "75", "76", "77", "78", "79", "80", "81", "82", "83", "85", "86"};

}  // namespace

SourcePtr make_cnes_source() {
  static const ColumnMapping kColumns[] = {
      {"cnes_id", arrow::utf8(), kRequired, text_or_default("CNES", "0000000", 7)},
      {"facility_name", arrow::utf8(), kNullable, first_nonempty_text({"FANTASIA", "RAZ_SOCI"}, 30)},
      {"jurisdiction_code", arrow::utf8(), kRequired, municipality_code("CODUFMUN")},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"management_type", arrow::utf8(), kRequired, text_or_default("TPGESTAO", "M", 1)},
      {"facility_type_code", arrow::utf8(), kRequired, text_or_default("TP_UNID", "00", 2)},
      {"has_emergency_care", arrow::boolean(), kRequired, first_bool_or({"URGEMERG"}, false)},
      {"total_surgical_beds", arrow::uint16(), kRequired,
       u16_or_count_of_kinds("QTLEITP1", {"QT_EXIST", "TP_LEITO", kSurgicalBeds})},
      {"total_clinical_beds", arrow::uint16(), kRequired,
       u16_or_count_of_kinds("QTLEITP2", {"QT_EXIST", "TP_LEITO", kClinicalBeds})},
      {"total_icu_beds_sus", arrow::uint16(), kRequired, u16_or_count_of_kinds("", {"QT_SUS", "CODLEITO", kIcuBeds})},
      {"total_icu_beds_non_sus", arrow::uint16(), kRequired,
       u16_or_count_of_kinds("", {"QT_NSUS", "CODLEITO", kIcuBeds})},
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
