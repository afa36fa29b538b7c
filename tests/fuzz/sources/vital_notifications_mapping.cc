// Arbitrary bytes read as a DBF table, then the SIM, SINASC and SINAN mappings run over
// it, and the readings those sources add (DDMMYYYY text dates, nullable dates, the
// text-one flag, one-character codes, the DATASUS age code) applied to every field.
// Every canonical batch must have its source's schema, one row per raw row, valid
// arrays and no null in a column declared non-nullable.
// Seeds: DBF images of DORR2022, DNAP2019, HANTBR20 and ZIKABR21 (pyreaddbc dbc2dbf),
// cut to a dozen records.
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
using vantora::fuzzing::check_mapping;
using vantora::fuzzing::mapped;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto raw = vantora::read_dbf(std::span(data, size));
  if (!raw.ok()) return 0;
  const arrow::RecordBatch& batch = **raw;
  const vantora::RawTable table(batch);
  for (const auto& field : batch.schema()->fields()) {
    const std::string& name = field->name();
    for (const vantora::ColumnRule& rule :
         {vantora::date_or_epoch(name, vantora::TextDate::kDayMonthYear), vantora::optional_date(name),
          vantora::optional_date(name, vantora::TextDate::kDayMonthYear), vantora::text_is_one(name),
          vantora::coded_text(name, {{'1', "Vaginal"}, {'2', "Cesáreo"}}), vantora::age_code_years(name),
          vantora::optional_u16(name), vantora::race_name()}) {
      check(rule(table), batch.num_rows());
    }
  }
  static const auto sim = mapped(vantora::make_sim_source());
  static const auto sinasc = mapped(vantora::make_sinasc_source());
  static const auto sinan = mapped(vantora::make_sinan_source());
  for (const auto* source : {sim.get(), sinasc.get(), sinan.get()}) check_mapping(*source, batch);
  return 0;
}
