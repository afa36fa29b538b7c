// IBGE school health survey (PeNSE). The publication is a ZIP archive of microdata,
// whose rows are not read: the adapter downloads it and yields its schema without rows.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Year 2019 gives pense_2019/microdados/dados.zip under the IBGE download host; the year is
// written in plain decimal and no other request field is used.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeDownloads, "/pense/pense_", year_text(params), "/microdados/", "dados.zip");
}

}  // namespace

SourcePtr make_pense_source() {
  // Names and types alone: under kPlaceholder no field is decoded, and these only shape the empty
  // batch that normalise_records returns.
  static const ColumnMapping kColumns[] = {
      {"student_id", arrow::utf8(), kRequired},
      {"school_id", arrow::utf8(), kRequired},
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"survey_year", arrow::uint16(), kRequired},
      {"age_years", arrow::uint8(), kRequired},
      {"sex", arrow::utf8(), kRequired},
      {"tobacco_use_past_30d", arrow::boolean(), kRequired},
      {"alcohol_use_past_30d", arrow::boolean(), kRequired},
      {"physical_activity_minutes_weekly", arrow::uint16(), kRequired},
      {"soda_consumption_daily", arrow::boolean(), kRequired},
  };
  // With available false, can_read stops fetch and fetch_stream before any I/O; the placeholder
  // shape also skips the is_complete check on these columns.
  static const SourceDefinition kPense{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.pense",
                   .display_name = "Pesquisa Nacional de Saúde do Escolar (PeNSE)",
                   .publisher = "IBGE / Ministério da Saúde",
                   .periodicity = "Trienal",
                   .spatial_granularity = "Aluno / Escola / Município",
                   .first_year = 2009,
                   .last_year = 2026,
                   .category = 2,
                   .available = false},
      .shape = FetchShape::kPlaceholder,
      .columns = kColumns,
      .primary_url = primary,
  };
  // The definition is a function-local static, built once and shared by every source this returns.
  return std::make_shared<MappedSource>(kPense);
}

}  // namespace vantora
