// Health price bank (BPS / CMED): one row per medicine purchase, one national file per year.
#include "core/sources/catalogue.h"
#include "core/sources/location.h"
#include "core/sources/mapped_source.h"

namespace vantora {
namespace {

std::string primary(const FetchParams& params) {
  return join(endpoint::kDatasusFtp, "/dissemin/publicos/BPS/DADOS/", "BPS_", year_text(params), ".dbc");
}

}  // namespace

SourcePtr make_bps_source() {
  static const ColumnMapping kColumns[] = {
      {"purchase_id", arrow::utf8(), kRequired},
      {"procurement_date", arrow::date32(), kRequired},
      {"buyer_jurisdiction", arrow::utf8(), kRequired},
      {"active_ingredient", arrow::utf8(), kRequired},
      {"atc_code", arrow::utf8(), kNullable},
      {"dosage_form", arrow::utf8(), kRequired},
      {"quantity_purchased", arrow::uint32(), kRequired},
      {"unit_price_brl", arrow::float64(), kRequired},
      {"total_price_brl", arrow::float64(), kRequired},
  };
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
  return std::make_shared<MappedSource>(kBps);
}

}  // namespace vantora
