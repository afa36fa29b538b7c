// The DATASUS territorial table (CADMUN.DBF): every Brazilian municipality code DATASUS
// files use, with its name, federative unit, regions, position and whether it is still
// in use, as one batch.
//
// Format notes: one row per code, 5,652 in the published table, text in CP850. Besides
// the municipalities in use (SITUACAO "ATIVO") it lists codes kept for old records:
// "IGNOR" (an unknown municipality of a UF, e.g. 110000, and 000000 for ignored or
// abroad), "TRANS" (a code merged into another) and "EXTIN". Codes are 6 digits
// (MUNCOD) and 7 with the IBGE check digit (MUNCODDV).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/domain/error.h"

namespace arrow {
class RecordBatch;
class Schema;
}  // namespace arrow

namespace vantora {

// Columns, in order: ibge7, ibge6, name (utf8), uf (two-letter abbreviation; null for
// the codes outside any UF), uf_code (uint8), status (the table's SITUACAO), in_use
// (status is ATIVO), capital, legal_amazon, border_strip (bool), mesoregion_code,
// microregion_code, health_region_code (utf8), latitude, longitude (float64, degrees;
// null when the table gives no position), altitude_m (int32), area_km2 (float64, null
// when the table gives none), year_installed, year_extinct (uint16), successor_ibge7.
std::shared_ptr<arrow::Schema> municipality_schema();

// The municipalities of a CADMUN table given as DBF bytes. Fails with the DBF reader's
// errors.
Result<std::shared_ptr<arrow::RecordBatch>> municipalities_from_dbf(std::span<const std::uint8_t> dbf);

// The same, from the file at `path`. A missing or unreadable file fails as not found:
// "Tabela de municípios não encontrada: {path}".
Result<std::shared_ptr<arrow::RecordBatch>> read_municipality_table(const std::filesystem::path& path);

}  // namespace vantora
