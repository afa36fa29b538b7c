// Arbitrary bytes read as a DBF table, then every conversion helper applied to every
// field of it (whatever its column type) and the SIH mapping run over the whole table.
// Each helper must yield exactly one valid value per row and never fail on data.
// Seeds: DBF images of the real files (pyreaddbc dbc2dbf), cut to a dozen records.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/catalogue.h"
#include "core/sources/column_rules.h"
#include "core/sources/mapped_source.h"
#include "tests/fuzz/sources/mapping_checks.h"

using vantora::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto raw = vantora::read_dbf(std::span(data, size));
  if (!raw.ok()) return 0;
  const arrow::RecordBatch& batch = **raw;
  const vantora::RawTable table(batch);
  const std::int64_t rows = batch.num_rows();
  for (const auto& field : batch.schema()->fields()) {
    const std::string& name = field->name();
    for (const vantora::ColumnRule& rule :
         {vantora::text_or_default(name, "X"), vantora::optional_text(name), vantora::record_id_or_generated(name, "ID"),
          vantora::municipality_code(name), vantora::date_or_epoch(name, vantora::TextDate::kYearMonthDay),
          vantora::u16_or_zero(name), vantora::optional_u8(name), vantora::u32_or_one(name),
          vantora::f64_or_zero(name), vantora::sex_code(name), vantora::equals_one(name)}) {
      check(rule(table), rows);
    }
    vantora::BooleanReading booleans(table, name);
    for (std::int64_t row = 0; row < rows; ++row) (void)booleans.at(row);
  }
  static const auto sih = std::dynamic_pointer_cast<const vantora::MappedSource>(vantora::make_sih_source());
  auto canonical = sih->normalise_table(batch);
  if (!canonical.ok() || (*canonical)->num_rows() != rows || !(*canonical)->ValidateFull().ok()) std::abort();
  return 0;
}
