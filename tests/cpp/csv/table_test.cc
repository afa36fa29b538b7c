/*
 * Runs read_csv_table on small texts in memory, each split by a given delimiter. Every column must
 * come back as Arrow strings named from the header row, with quoted delimiters and leading zeros
 * kept and empty cells as nulls. Bad input must fail with a specific detail message.
 */
#include "core/decoders/csv/table.h"

#include <gtest/gtest.h>

#include <string>

#include <arrow/api.h>

namespace vantora {
namespace {

// Views the string's bytes as uint8_t through a span, without copying them.
Result<std::shared_ptr<arrow::RecordBatch>> read(const std::string& text, char delimiter) {
  return read_csv_table(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), delimiter);
}

TEST(CsvTable, EveryColumnIsTextAndEmptyCellsAreNull) {
  // BDQueimadas-style fire foci: the municipality code keeps its zeros, quotes hold the delimiter.
  const std::string text =
      "\xEF\xBB\xBFlatitude,longitude,data_hora_gmt,municipio,frp\r\n"
      "-9.97,-67.81,2024-08-01 17:30:00,\"RIO BRANCO, AC\",12.5\r\n"
      "-10.1,-67.2,2024-08-01 17:35:00,0001,\r\n";
  auto batch = read(text, ',');
  ASSERT_TRUE(batch.ok()) << batch.error().display();
  ASSERT_EQ((*batch)->num_rows(), 2);
  ASSERT_EQ((*batch)->num_columns(), 5);
  for (const auto& field : (*batch)->schema()->fields()) EXPECT_EQ(field->type()->id(), arrow::Type::STRING) << field->name();
  // The first header name comes out as plain "latitude", so the bytes before it at the start of
  // the text are not kept in the name.
  EXPECT_EQ((*batch)->schema()->field(0)->name(), "latitude");
  auto municipality = std::static_pointer_cast<arrow::StringArray>((*batch)->GetColumnByName("municipio"));
  EXPECT_EQ(municipality->GetView(0), "RIO BRANCO, AC");
  // Every column is text, so "0001" keeps its zeros instead of being read as the number 1.
  EXPECT_EQ(municipality->GetView(1), "0001");
  EXPECT_TRUE((*batch)->GetColumnByName("frp")->IsNull(1));
}

TEST(CsvTable, SemicolonsAndFailures) {
  // With ';' as the delimiter, the comma in "25,3" is part of the value and is not converted.
  auto inmet = read("DATA;HORA;TEMP\n2024-01-01;0000;25,3\n", ';');
  ASSERT_TRUE(inmet.ok()) << inmet.error().display();
  EXPECT_EQ(std::static_pointer_cast<arrow::StringArray>((*inmet)->GetColumnByName("TEMP"))->GetView(0), "25,3");

  // A lone line break counts as having no header row.
  auto empty = read("\r\n", ',');
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().detail(), "CSV sem linha de cabeçalho");
  auto bad_header = read("lat\xad,lon\n1,2\n", ',');
  ASSERT_FALSE(bad_header.ok());
  EXPECT_EQ(bad_header.error().detail(), "CSV inválido: nome de coluna que não é UTF-8");
  auto ragged = read("a,b\n1,2,3\n", ',');
  ASSERT_FALSE(ragged.ok());
  // Only the prefix is checked, because the rest of this message is the parser's own text.
  EXPECT_EQ(ragged.error().detail().rfind("CSV inválido: ", 0), 0u) << ragged.error().detail();
}

}  // namespace
}  // namespace vantora
