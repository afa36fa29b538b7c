// Health price bank (BPS / CMED): one row per medicine purchase, one national file per year.
//
// Dates are read from DBF date fields only: no DATASUS file layout with DT_COMPRA or
// DT_HOMOLOGACAO as text is known.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

// Only the year enters the file name, since BPS has one national file per year and no jurisdiction
// or month. For example, if year_text gives 2020, the name is BPS_2020.dbc under the BPS/DADOS
// directory.
std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/BPS/DADOS/", "BPS_", year_text(params), ".dbc");
}

}  // namespace

SourcePtr make_bps_source() {
  // Columns are listed in output order. Where a rule names several fields, the first one the row
  // fills is read. Otherwise a fallback applies: a generated id with the BUY prefix, the epoch
  // date, a stock ingredient or dosage text, a quantity of one and prices of zero.
  static const ColumnMapping kColumns[] = {
      {"purchase_id", arrow::utf8(), kRequired, first_id_or_generated({"NU_COMPRA", "ID_ITEM"}, "BUY")},
      {"procurement_date", arrow::date32(), kRequired, first_date_or_epoch({"DT_COMPRA", "DT_HOMOLOGACAO"})},
      {"buyer_jurisdiction", arrow::utf8(), kRequired, municipality_code("CO_IBGE_COMPRADOR")},
      {"active_ingredient", arrow::utf8(), kRequired,
       first_text_or({"DS_PRINCIPIO_ATIVO", "NOME_MEDICAMENTO"}, "MEDICAMENTO NAO INFORMADO", 20)},
      {"atc_code", arrow::utf8(), kNullable, optional_text("CO_ATC", 7)},
      {"dosage_form", arrow::utf8(), kRequired, text_or_default("DS_FORMA_FARMACEUTICA", "COMPRIMIDO", 10)},
      {"quantity_purchased", arrow::uint32(), kRequired, u32_or_one("QT_ADQUIRIDA")},
      {"unit_price_brl", arrow::float64(), kRequired, f64_or_zero("VL_UNITARIO")},
      {"total_price_brl", arrow::float64(), kRequired, f64_or_zero("VL_TOTAL")},
  };
  // A function-local static, so it is initialised once on the first call, and that initialisation
  // is thread-safe under C++11. Year bounds 2000 to 2026 and category 5 sit with the descriptive
  // metadata.
  static const SourceDefinition kBps{
      .metadata = {.scope = SourceScope::country("BRA"),
                   .id = "datasus.bps",
                   .display_name = "BPS / CMED - Banco de Preços em Saúde e Fármacos",
                   .publisher = "Ministério da Saúde / Anvisa",
                   .periodicity = "Mensal / Semestral",
                   .spatial_granularity = "Município / Ente Comprador",
                   .first_year = 2000,
                   .last_year = 2026,
                   .category = 5},
      .shape = FetchShape::kDatasusFile,
      .columns = kColumns,
      .primary_url = primary,
  };
  // The MappedSource is built from kBps, which outlives every call because it is static.
  return std::make_shared<MappedSource>(kBps);
}

}  // namespace vantora
