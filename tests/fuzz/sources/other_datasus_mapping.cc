// Arbitrary bytes read as a DBF table, then the SIA, CNES, SI-PNI, SISVAN, SISCAN and BPS
// mappings run over it, and the readings those sources add (YYYYMM competence months,
// unsigned 8-bit with a fallback, 32-bit floats, the computed body-mass index, the
// substring label) applied to every field. Every canonical batch must have its source's
// schema, one row per raw row, valid arrays and no null in a column declared non-nullable.
// Seeds: DBF images of PAAP0607 and STAP0510 (pyreaddbc dbc2dbf), cut to a dozen records.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/catalogue.h"
#include "core/sources/column_rules.h"
#include "core/sources/mapped_source.h"
#include "tests/fuzz/sources/mapping_checks.h"

using vantora::fuzzing::check;
using vantora::fuzzing::check_mapping;
using vantora::fuzzing::mapped;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto raw = vantora::read_dbf(std::span(data, size));
  if (!raw.ok()) return 0;
  const arrow::RecordBatch& batch = **raw;
  const vantora::RawTable table(batch);
  const auto& fields = batch.schema()->fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& name = fields[i]->name();
    // The index is computed from this field and its neighbour when the field itself gives none.
    const std::string& next = fields[(i + 1) % fields.size()]->name();
    for (const vantora::ColumnRule& rule :
         {vantora::date_or_epoch(name, vantora::TextDate::kYearMonth), vantora::u8_or(name, 50),
          vantora::f32_or_zero(name), vantora::body_mass_index(name, next, name),
          vantora::text_containing_or(name, {"CITO", "COLO"}, "CERVICAL", "BREAST")}) {
      check(rule(table), batch.num_rows());
    }
  }
  static const std::vector<std::shared_ptr<const vantora::MappedSource>> sources = {
      mapped(vantora::make_siasus_source()), mapped(vantora::make_cnes_source()),
      mapped(vantora::make_sipni_source()),  mapped(vantora::make_sisvan_source()),
      mapped(vantora::make_siscan_source()), mapped(vantora::make_bps_source())};
  for (const auto& source : sources) check_mapping(*source, batch);
  return 0;
}
