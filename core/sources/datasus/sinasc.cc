// Live births (SINASC, "DN" files): one row per live-birth declaration, one file per
// federative unit and year.
//
// Real DN files store DTNASC as an 8-character text field (type C) in DDMMYYYY order, so
// the date is read with that declared text pattern as well as from a DBF date field; an
// invalid or blank text date stays 1970-01-01. The numeric fields (PESO, APGAR1, ...) are
// text fields too, read as unsigned numbers.
//
// Files before 1996 (DNRuuYY) name the fields otherwise: DATA_NASC (C8 YYYYMMDD),
// MUNI_MAE, RACCOR, IDADE_MAE, TIPO_PARTO; their GESTACAO holds classes of weeks, not
// weeks, so the gestation stays null. Files of 1996-2000 list anomalies in CODANOMAL
// instead of flagging them in IDANOMAL.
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
      {"record_id", arrow::utf8(), kRequired, record_id_or_generated("NUMERODN", "SINASC")},
      {"country_iso3", arrow::utf8(), kRequired, constant_text("BRA")},
      {"jurisdiction_code", arrow::utf8(), kRequired, first_municipality_code({"CODMUNRES", "MUNI_MAE"})},
      // Reserved for an H3 cell; this source does not fill it.
      {"h3_index_res8", arrow::uint64(), kNullable, all_null(arrow::uint64())},
      {"birth_date", arrow::date32(), kRequired,
       first_dated_or_epoch({{"DTNASC", TextDate::kDayMonthYear}, {"DATA_NASC", TextDate::kYearMonthDay}})},
      {"birth_weight_grams", arrow::uint16(), kNullable, optional_u16("PESO")},
      {"gestational_weeks", arrow::uint8(), kNullable, optional_u8("SEMAGESTAC")},
      {"apgar_1min", arrow::uint8(), kNullable, optional_u8("APGAR1")},
      {"apgar_5min", arrow::uint8(), kNullable, optional_u8("APGAR5")},
      {"sex", arrow::utf8(), kNullable, sex_code("SEXO")},
      {"race_ethnicity", arrow::utf8(), kNullable, race_name({"RACACOR", "RACCOR"})},
      {"mother_age_years", arrow::uint8(), kNullable, first_optional_u8({"IDADEMAE", "IDADE_MAE"})},
      // PARTO: 1 vaginal, 2 caesarean; 9 (ignored) and anything else have no type.
      {"delivery_type", arrow::utf8(), kNullable,
       coded_text(FieldList{"PARTO", "TIPO_PARTO"}, {{'1', "Vaginal"}, {'2', "Cesáreo"}}, 8)},
      {"congenital_anomaly", arrow::boolean(), kNullable, flag_or_codes_present("IDANOMAL", "CODANOMAL")},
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
