// SISAGUA drinking-water quality surveillance samples.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Builds the open-data portal path for the year's parquet file, named by year_text alone. It takes
// no unit or other filter.
std::string primary(const FetchParams& params) {
  return join(endpoint::kOpenDataPortal, "/dados/conjuntos-dados/sisagua-vigilancia/", year_text(params),
              ".parquet");
}

}  // namespace

SourcePtr make_sisagua_source() {
  // The coliform and E. coli flags default to false when their fields are absent, so a missing
  // result reads as "not detected". Chlorine, turbidity and fluoride stay null instead. The supply
  // system falls back to SAA01 and the sampling point to REDE_DISTRIBUICAO.
  static const ColumnMapping kColumns[] = {
      {"sample_id", arrow::utf8(), kRequired, first_id_or_generated({"ID_AMOSTRA", "NU_AMOSTRA"}, "WATER", 12)},
      {"collection_date", arrow::date32(), kRequired, date_or_epoch("DT_COLETA")},
      {"municipality_code", arrow::utf8(), kRequired, municipality_code("CO_IBGE_MUNICIPIO")},
      {"water_supply_system_id", arrow::utf8(), kRequired, text_or_default("CO_SISTEMA_ABASTECIMENTO", "SAA01", 6)},
      {"sampling_point_type", arrow::utf8(), kRequired,
       text_or_default("TP_PONTO_COLETA", "REDE_DISTRIBUICAO", 10)},
      {"total_coliforms_detected", arrow::boolean(), kRequired, first_bool_or({"ST_COLIFORMES_TOTAIS"}, false)},
      {"escherichia_coli_detected", arrow::boolean(), kRequired, first_bool_or({"ST_E_COLI"}, false)},
      {"free_residual_chlorine_mg_l", arrow::float32(), kNullable, first_optional_f32({"VL_CLORO_RESIDUAL"})},
      {"turbidity_ntu", arrow::float32(), kNullable, first_optional_f32({"VL_TURBIDEZ"})},
      {"fluoride_mg_l", arrow::float32(), kNullable, first_optional_f32({"VL_FLUORETO"})},
  };
  // Uses the kTableNormalising shape rather than kDatasusFile, and like PRODES its metadata marks
  // it as not available.
  static const SourceDefinition kSisagua{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "environmental.sisagua",
                   .display_name = "SISAGUA - Vigilância da Qualidade da Água para Consumo Humano",
                   .publisher = "Ministério da Saúde / SVSA",
                   .periodicity = "Mensal",
                   .spatial_granularity = "Município / Ponto de Coleta (IBGE)",
                   .first_year = 2007,
                   .last_year = 2026,
                   .category = 3,
                   .available = false},
      .shape = FetchShape::kTableNormalising,
      .columns = kColumns,
      .primary_url = primary,
  };
  // Each call returns a new MappedSource over the shared static kSisagua.
  return std::make_shared<MappedSource>(kSisagua);
}

}  // namespace vantora
