// Resident population (IBGE estimates and counts, as DATASUS publishes them for the
// denominators of its indicators): one row per municipality and year, and where the
// table breaks it down, per sex, area (urban or rural) and age band.
//
// The tables are plain DBF files (no .dbc compression). Municipalities are written with
// six digits (MUNIC_RES), the year as text (ANO), the count as a number (POPULACAO). The
// break-down fields, in the tables that have them: SEXO (1 male, 2 female), SITUACAO
// (1 urban, 2 rural) and FXETARIA (the age band's code, core/domain/age_bands). A table
// without a break-down field gives null in that column: the row counts every sex, area or
// age. Sex is written M or F and the age as its five-year band ("0-4" ... "80+"), as the
// admissions, deaths and notifications write theirs, so rates by sex and band meet.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// The estimates IBGE sends the federal audit court (TCU), one total per municipality and
// year, are published as POPTCU/POPTBRyy.zip, each archive holding POPTBRyy.DBF beside a
// CSV and an XML copy: public download scripts fetch POPTCU/POPTBRyy.zip for 1997 to 2021
// and unzip POPTBRyy.DBF, and PySUS's maintainers noted the three copies in each POPTCU
// archive (2024). The tables by sex and age band are in other directories, read by the
// csapAIH package: IBGE/POP/POPBRyy.zip (1980 to 2012, FXETARIA as in
// core/domain/age_bands) and IBGE/POPSVS/POPSBRyy.zip (2013 on, single ages, another layout).
constexpr std::string_view kDirectory = "/dissemin/publicos/IBGE/POPTCU/";

std::string file_name(const FetchParams& params) {
  return join("POPT", jurisdiction_or(params, "BR"), short_year(params), ".zip");
}

std::string primary(const FetchParams& params) { return datasus_primary(kDirectory, file_name(params)); }

}  // namespace

SourcePtr make_population_source() {
  static const ColumnMapping kColumns[] = {
      {"municipality_code", arrow::utf8(), kRequired, municipality_code("MUNIC_RES")},
      {"year", arrow::uint16(), kRequired, u16_or_zero("ANO")},
      {"sex", arrow::utf8(), kNullable, coded_text("SEXO", {{'1', "M"}, {'2', "F"}}, 1)},
      {"area", arrow::utf8(), kNullable, coded_text("SITUACAO", {{'1', "urban"}, {'2', "rural"}}, 5)},
      {"age_band", arrow::utf8(), kNullable, population_age_band("FXETARIA")},
      {"population", arrow::float64(), kRequired, f64_or_zero("POPULACAO")},
  };
  static const SourceDefinition kPopulation{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.population",
                   .display_name = "População residente (IBGE - estimativas e censos, DATASUS)",
                   .publisher = "IBGE / Ministério da Saúde (Brasil)",
                   .periodicity = "Anual",
                   .spatial_granularity = "Municipal (IBGE 7 dígitos)",
                   .first_year = 1980,
                   .last_year = 2024,
                   .category = 2},
      .shape = FetchShape::kDatasusTable,
      .columns = kColumns,
      .primary_url = primary,
      .assembly_failure = {ErrorKind::kTabularDecoding,
                           "Falha ao gerar RecordBatch canônico de população residente: "},
  };
  return std::make_shared<MappedSource>(kPopulation);
}

}  // namespace vantora
