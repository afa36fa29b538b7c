// The municipality table read from the DATASUS territorial table shipped with the module.
#include "core/sources/reference/municipality_table.h"

#include <map>
#include <string>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <gtest/gtest.h>

#include "core/domain/transforms/ibge.h"
#include "core/domain/federative_units.h"

namespace vantora {
namespace {

// The test reads the real territorial table shipped in the source tree. VANTORA_SOURCE_DIR locates
// it.
const std::string kCadmun = std::string(VANTORA_SOURCE_DIR) + "/python/data/CADMUN.DBF";

std::shared_ptr<arrow::RecordBatch> municipalities() {
  // The function-local static reads the file once per process for all tests. A failed read is
  // reported once, and nullptr is returned, so each test stops at its ASSERT_NE.
  static const auto table = [] {
    auto read = read_municipality_table(kCadmun);
    EXPECT_TRUE(read.ok()) << read.error().display();
    return read.ok() ? *read : nullptr;
  }();
  return table;
}

std::string text(const arrow::RecordBatch& batch, const char* column, std::int64_t row) {
  // The cast does not check the column's type; every column read through this helper holds
  // strings. A null comes back as the text "null", so a failed comparison shows it.
  const auto& values = static_cast<const arrow::StringArray&>(*batch.GetColumnByName(column));
  return values.IsNull(row) ? "null" : std::string(values.GetView(row));
}

// A repeated code overwrites the earlier row, so a map smaller than the row count means a code
// appears twice.
std::map<std::string, std::int64_t> rows_by_ibge7(const arrow::RecordBatch& batch) {
  std::map<std::string, std::int64_t> rows;
  for (std::int64_t row = 0; row < batch.num_rows(); ++row) rows[text(batch, "ibge7", row)] = row;
  return rows;
}

TEST(MunicipalityTable, EveryCodeOfThePublishedTable) {
  const auto table = municipalities();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->num_rows(), 5652);
  EXPECT_TRUE(table->schema()->Equals(*municipality_schema()));
  EXPECT_EQ(rows_by_ibge7(*table).size(), 5652u);  // no code twice
}

struct Known {
  const char* ibge7;
  const char* ibge6;
  const char* name;
  const char* uf;
  bool capital;
};

// Each ibge6 is the first six digits of its ibge7.
const Known kKnown[] = {
    {"1200401", "120040", "Rio Branco", "AC", true},
    {"3550308", "355030", "São Paulo", "SP", true},
    {"5300108", "530010", "Brasília", "DF", true},
    {"1100015", "110001", "Alta Floresta D'Oeste", "RO", false},
    {"2304400", "230440", "Fortaleza", "CE", true},
    {"3304557", "330455", "Rio de Janeiro", "RJ", true},
    {"4314902", "431490", "Porto Alegre", "RS", true},
    {"2927408", "292740", "Salvador", "BA", true},
};

// Names with accents, such as São Paulo, only match when the file's CP850 bytes are decoded
// correctly.
TEST(MunicipalityTable, KnownMunicipalitiesWithTheirNamesDecodedFromCp850) {
  const auto table = municipalities();
  ASSERT_NE(table, nullptr);
  const auto rows = rows_by_ibge7(*table);
  const auto& in_use = static_cast<const arrow::BooleanArray&>(*table->GetColumnByName("in_use"));
  const auto& capital = static_cast<const arrow::BooleanArray&>(*table->GetColumnByName("capital"));
  const auto& latitude = static_cast<const arrow::DoubleArray&>(*table->GetColumnByName("latitude"));
  for (const Known& known : kKnown) {
    SCOPED_TRACE(known.ibge7);
    ASSERT_EQ(rows.count(known.ibge7), 1u);
    const std::int64_t row = rows.at(known.ibge7);
    EXPECT_EQ(text(*table, "ibge6", row), known.ibge6);
    EXPECT_EQ(text(*table, "name", row), known.name);
    EXPECT_EQ(text(*table, "uf", row), known.uf);
    EXPECT_EQ(text(*table, "status", row), "ATIVO");
    EXPECT_TRUE(in_use.Value(row));
    EXPECT_EQ(capital.Value(row), known.capital);
    EXPECT_LT(latitude.Value(row), 6.0);  // Brazil lies south of 6° N
  }
}

// Every ibge7 must start with its ibge6. A final digit that differs from calculate_ibge_dv is
// counted under the row's status, and only IGNOR may have such rows.
TEST(MunicipalityTable, SevenDigitsAreSixPlusTheCheckDigit) {
  const auto table = municipalities();
  ASSERT_NE(table, nullptr);
  const auto& status = static_cast<const arrow::StringArray&>(*table->GetColumnByName("status"));
  std::map<std::string, int> irregular_by_status;
  for (std::int64_t row = 0; row < table->num_rows(); ++row) {
    const std::string ibge6 = text(*table, "ibge6", row), ibge7 = text(*table, "ibge7", row);
    ASSERT_EQ(ibge7.substr(0, 6), ibge6);
    auto dv = calculate_ibge_dv(ibge6);
    ASSERT_TRUE(dv.ok());
    // Subtracting '0' turns the seventh character into the number the check digit is compared
    // with.
    if (ibge7[6] - '0' != *dv) ++irregular_by_status[std::string(status.GetView(row))];
  }
  // Only the placeholder codes of an unknown municipality of a UF (110000, ...) break the
  // rule; every code in use follows it.
  EXPECT_EQ(irregular_by_status.count("ATIVO"), 0u);
  for (const auto& [kind, count] : irregular_by_status) EXPECT_EQ(kind, "IGNOR") << count;
}

TEST(MunicipalityTable, EveryUfCodeOfTheTableHasItsAbbreviation) {
  const auto table = municipalities();
  ASSERT_NE(table, nullptr);
  const auto& uf_code = static_cast<const arrow::UInt8Array&>(*table->GetColumnByName("uf_code"));
  std::map<int, int> in_use_per_uf;
  const auto& in_use = static_cast<const arrow::BooleanArray&>(*table->GetColumnByName("in_use"));
  for (std::int64_t row = 0; row < table->num_rows(); ++row) {
    // When no unit matches the code, the uf column must hold a null.
    const FederativeUnit* unit = federative_unit_of_ibge(uf_code.Value(row));
    EXPECT_EQ(text(*table, "uf", row), unit ? std::string(unit->code) : "null");
    // Adding 100 and dropping the first character zero-pads to two digits: 5 gives "105", then
    // "05", and 35 gives "135", then "35".
    EXPECT_EQ(text(*table, "ibge7", row).substr(0, 2), std::to_string(uf_code.Value(row) + 100).substr(1));
    if (in_use.Value(row)) ++in_use_per_uf[uf_code.Value(row)];
  }
  // All 27 federative units must have at least one municipality in use.
  EXPECT_EQ(in_use_per_uf.size(), 27u);
  EXPECT_EQ(in_use_per_uf[53], 1);  // the Federal District is one municipality
}

TEST(MunicipalityTable, AMissingFileIsNotFound) {
  // A missing file is reported as kNotFound, with the path in the detail.
  auto read = read_municipality_table("/nonexistent/CADMUN.DBF");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind(), ErrorKind::kNotFound);
  EXPECT_EQ(read.error().detail(), "Tabela de municípios não encontrada: /nonexistent/CADMUN.DBF");
}

TEST(MunicipalityTable, BytesThatAreNotADbfFailAsTheReaderSays) {
  const std::uint8_t garbage[] = {1, 2, 3};
  // municipalities_from_dbf decodes bytes already in memory. Three bytes cannot be a DBF, and the
  // reader's failure is kept as kTabularDecoding.
  auto read = municipalities_from_dbf(garbage);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind(), ErrorKind::kTabularDecoding);
}

}  // namespace
}  // namespace vantora
