// MDS single registry for social programmes (CadÚnico), by family.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The Parquet location on the open-data portal, from the lower-cased jurisdiction ("BR" when none
// is given) and the year; for jurisdiction "RJ" the name starts "cadunico_rj_" and ends
// ".parquet".
std::string primary(const FetchParams& params) {
  return join(endpoint::kOpenDataPortal, "/dados/conjuntos-dados/cadunico/", "cadunico_",
              lower_case(jurisdiction_or(params, "BR")), "_", year_text(params), ".parquet");
}

}  // namespace

SourcePtr make_cadunico_source() {
  // Static, because MappedSource keeps only a reference to the definition and its columns. When a
  // raw field is absent, each column takes a fixed default: 3 family members, true for most flags,
  // false for the sewage network; the H3 index is always null.
  static const ColumnMapping kColumns[] = {
      {"family_id", arrow::utf8(), kRequired, first_id_or_generated({"CD_FAMILIA", "COD_FAMILIAR_FAM"}, "FAM", 12)},
      {"municipality_code", arrow::utf8(), kRequired, first_municipality_code({"CD_IBGE", "CD_MUNICIPIO"})},
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"is_extreme_poverty", arrow::boolean(), kRequired, first_bool_or({"MARC_PBF"}, true)},
      {"receives_income_transfer", arrow::boolean(), kRequired, first_bool_or({"MARC_BENEFICIO"}, true)},
      {"number_of_family_members", arrow::uint8(), kRequired, first_u8_or({"QT_PESSOAS_FAM"}, 3)},
      {"has_piped_water", arrow::boolean(), kRequired, first_bool_or({"ST_AGUA_CANALIZADA"}, true)},
      {"has_sewage_network", arrow::boolean(), kRequired, first_bool_or({"ST_REDE_ESGOTO"}, false)},
      {"has_electricity", arrow::boolean(), kRequired, first_bool_or({"ST_ENERGIA_ELETRICA"}, true)},
  };
  // kTableNormalising: the download is decoded as a plain DBF, and an undecodable or empty table
  // yields one batch without rows. No mirrors, request check or identifying fields are set.
  static const SourceDefinition kCadunico{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "mds.cadunico",
                   .display_name = "CadÚnico - Cadastro Único para Programas Sociais",
                   .publisher = "Ministério do Desenvolvimento e Assistência Social (MDS)",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Família (IBGE)",
                   .first_year = 2003,
                   .last_year = 2026,
                   .category = 2,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  // Each call makes a new source over the same static definition.
  return std::make_shared<MappedSource>(kCadunico);
}

}  // namespace vantora
