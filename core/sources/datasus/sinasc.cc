// Live births (SINASC, "DN" files): one row per live-birth declaration, one file per
// federative unit and year.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/SINASC/1996_/Dados/DNRES/", "DN",
              jurisdiction_or(params, "BR"), year_text(params), ".dbc");
}

}  // namespace

SourcePtr make_sinasc_source() {
  static const ColumnMapping kColumns[] = {
      {"record_id", arrow::utf8(), kRequired},
      {"country_iso3", arrow::utf8(), kRequired},
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"h3_index_res8", arrow::uint64(), kNullable},
      {"birth_date", arrow::date32(), kRequired},
      {"birth_weight_grams", arrow::uint16(), kNullable},
      {"gestational_weeks", arrow::uint8(), kNullable},
      {"apgar_1min", arrow::uint8(), kNullable},
      {"apgar_5min", arrow::uint8(), kNullable},
      {"sex", arrow::utf8(), kNullable},
      {"race_ethnicity", arrow::utf8(), kNullable},
      {"mother_age_years", arrow::uint8(), kNullable},
      {"delivery_type", arrow::utf8(), kNullable},
      {"congenital_anomaly", arrow::boolean(), kNullable},
  };
  static const SourceDefinition kSinasc{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.sinasc",
                   .display_name = "Sistema de Informações sobre Nascidos Vivos (SINASC/DATASUS)",
                   .publisher = "Ministério da Saúde (Brasil)",
                   .periodicity = "Diária / Anual",
                   .spatial_granularity = "Municipal (IBGE 7 dígitos)",
                   .first_year = 1994,
                   .last_year = 2024,
                   .category = 1},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
      .assembly_failure = {ErrorKind::kTabularDecoding,
                           "Falha ao gerar RecordBatch canônico de nascidos vivos: "},
  };
  return std::make_shared<MappedSource>(kSinasc);
}

}  // namespace vantora
