// MDS single registry for social programmes (CadÚnico), by family.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kOpenDataPortal, "/dados/conjuntos-dados/cadunico/", "cadunico_",
              lower_case(jurisdiction_or(params, "BR")), "_", year_text(params), ".parquet");
}

}  // namespace

SourcePtr make_cadunico_source() {
  static const ColumnMapping kColumns[] = {
      {"family_id", arrow::utf8(), kRequired},
      {"municipality_code", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"is_extreme_poverty", arrow::boolean(), kRequired},
      {"receives_income_transfer", arrow::boolean(), kRequired},
      {"number_of_family_members", arrow::uint8(), kRequired},
      {"has_piped_water", arrow::boolean(), kRequired},
      {"has_sewage_network", arrow::boolean(), kRequired},
      {"has_electricity", arrow::boolean(), kRequired},
  };
  static const SourceDefinition kCadunico{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "mds.cadunico",
                   .display_name = "CadÚnico - Cadastro Único para Programas Sociais",
                   .publisher = "Ministério do Desenvolvimento e Assistência Social (MDS)",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Família (IBGE)",
                   .first_year = 2003,
                   .last_year = 2026,
                   .category = 2},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kCadunico);
}

}  // namespace vantora
