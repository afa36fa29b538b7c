// SISAGUA drinking-water quality surveillance samples.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kOpenDataPortal, "/dados/conjuntos-dados/sisagua-vigilancia/", year_text(params),
              ".parquet");
}

}  // namespace

SourcePtr make_sisagua_source() {
  static const ColumnMapping kColumns[] = {
      {"sample_id", arrow::utf8(), kRequired},
      {"collection_date", arrow::date32(), kRequired},
      {"municipality_code", arrow::utf8(), kRequired},
      {"water_supply_system_id", arrow::utf8(), kRequired},
      {"sampling_point_type", arrow::utf8(), kRequired},
      {"total_coliforms_detected", arrow::boolean(), kRequired},
      {"escherichia_coli_detected", arrow::boolean(), kRequired},
      {"free_residual_chlorine_mg_l", arrow::float32(), kNullable},
      {"turbidity_ntu", arrow::float32(), kNullable},
      {"fluoride_mg_l", arrow::float32(), kNullable},
  };
  static const SourceDefinition kSisagua{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "environmental.sisagua",
                   .display_name = "SISAGUA - Vigilância da Qualidade da Água para Consumo Humano",
                   .publisher = "Ministério da Saúde / SVSA",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Ponto de Coleta (IBGE)",
                   .first_year = 2007,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  return std::make_shared<MappedSource>(kSisagua);
}

}  // namespace vantora
