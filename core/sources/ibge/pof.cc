// IBGE household budget survey (POF). The publication is a ZIP archive of microdata,
// whose rows are not read: the adapter downloads it and yields its schema without rows.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The request year, in plain decimal, names the directory: year 2018 gives
// POF_2018/Microdados/dados.zip under the IBGE download host.
std::string primary(const FetchParams& params) {
  return join(endpoint::kIbgeDownloads, "/Orcamentos_Familiares/POF_", year_text(params), "/Microdados/",
              "dados.zip");
}

}  // namespace

SourcePtr make_pof_source() {
  // Names and types only: kPlaceholder decodes no field, so these define just the schema of the
  // empty batch that MappedSource yields.
  static const ColumnMapping kColumns[] = {
      {"household_id", arrow::utf8(), kRequired},
      {"jurisdiction_code", arrow::utf8(), kRequired},
      {"reference_year", arrow::uint16(), kRequired},
      {"total_monthly_income", arrow::float64(), kRequired},
      {"health_expenditure_total", arrow::float64(), kRequired},
      {"medication_expenditure", arrow::float64(), kRequired},
      {"health_insurance_expenditure", arrow::float64(), kRequired},
      {"catastrophic_expenditure_flag", arrow::boolean(), kRequired},
  };
  // available false makes can_read return the unavailable-source error before any I/O, whatever
  // year is asked.
  static const SourceDefinition kPof{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "ibge.pof",
                   .display_name = "Pesquisa de Orçamentos Familiares (POF)",
                   .publisher = "Instituto Brasileiro de Geografia e Estatística (IBGE)",
                   .periodicity = "Quinquenal",
                   .spatial_granularity = "Domicílio / UF / Grande Região",
                   .first_year = 2002,
                   .last_year = 2026,
                   .category = 2,
                   .available = false},
      .shape = FetchShape::kPlaceholder,
      .columns = kColumns,
      .primary_url = primary,
  };
  // A new MappedSource per call; all of them share the static kColumns and kPof.
  return std::make_shared<MappedSource>(kPof);
}

}  // namespace vantora
