/*
 * Turns the DATASUS territorial table from DBF bytes into one Arrow batch of the municipality
 * schema. read_dbf yields the raw columns; map_table reads each field by its DBF name, cleans each
 * row's values and appends them to one builder per output column, then finishes the builders in
 * schema order. read_municipality_table only loads a file's bytes and passes them to
 * municipalities_from_dbf.
 */
#include "core/sources/reference/municipality_table.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/decoders/dbf/reader.h"
#include "core/sources/readings/raw_table.h"
#include "core/sources/readings/readings.h"
#include "core/domain/federative_units.h"

namespace vantora {
namespace {

constexpr std::string_view kTableNotFound = "Tabela de municípios não encontrada: ";
constexpr std::string_view kInUse = "ATIVO";

// The table's S/N flags; anything else is no value.
std::optional<bool> flag(std::optional<std::string_view> text) {
  // A missing value compares unequal to both letters, so it becomes null like any other text.
  if (text == "S") return true;
  if (text == "N") return false;
  return std::nullopt;
}

// Empty text counts as absent, so the region and successor columns hold null rather than "".
std::optional<std::string_view> non_empty(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Appends the value, or a null when the optional is empty, to any Arrow builder taking that value
// type.
template <typename Builder, typename Value>
arrow::Status append(Builder& builder, const std::optional<Value>& value) {
  return value ? builder.Append(*value) : builder.AppendNull();
}

arrow::Result<std::shared_ptr<arrow::RecordBatch>> map_table(const arrow::RecordBatch& raw) {
  const RawTable table(raw);
  const TextReading ibge7(table, "MUNCODDV"), ibge6(table, "MUNCOD"), name(table, "MUNNOME"),
      status(table, "SITUACAO"), capital(table, "CAPITAL"), amazon(table, "AMAZONIA"), border(table, "FRONTEIRA"),
      mesoregion(table, "MESOCOD"), microregion(table, "MICROCOD"), health_region(table, "RSAUDCOD"),
      successor(table, "SUCESSOR");
  // These columns are read as unsigned numbers, so the range checks below guard the narrower Arrow
  // types.
  const UnsignedReading uf_code(table, "UFCOD"), installed(table, "ANOINST"), extinct(table, "ANOEXT");
  const FloatReading latitude(table, "LATITUDE"), longitude(table, "LONGITUDE"), altitude(table, "ALTITUDE"),
      area(table, "AREA");

  arrow::StringBuilder ibge7_out, ibge6_out, name_out, uf_out, status_out, mesoregion_out, microregion_out,
      health_region_out, successor_out;
  arrow::UInt8Builder uf_code_out;
  arrow::BooleanBuilder in_use_out, capital_out, amazon_out, border_out;
  arrow::DoubleBuilder latitude_out, longitude_out, area_out;
  arrow::Int32Builder altitude_out;
  arrow::UInt16Builder installed_out, extinct_out;

  for (std::int64_t row = 0; row < raw.num_rows(); ++row) {
    const std::optional<std::uint32_t> uf = uf_code.at(row);
    const FederativeUnit* unit = uf ? federative_unit_of_ibge(*uf) : nullptr;
    // Comparing an empty optional with 0.0 is false, so a position is dropped only when both
    // coordinates are present and zero.
    std::optional<double> lat = latitude.at(row), lng = longitude.at(row);
    // The table writes 0, 0 where it has no position; no municipality lies there.
    if (lat == 0.0 && lng == 0.0) lat = lng = std::nullopt;
    std::optional<double> area_km2 = area.at(row);
    // An area of exactly zero is treated as absent, the same way the table's missing positions
    // are.
    if (area_km2 == 0.0) area_km2.reset();
    const std::optional<double> altitude_m = altitude.at(row);
    const std::optional<std::uint32_t> year_installed = installed.at(row), year_extinct = extinct.at(row);

    // ibge7 and ibge6 are non-nullable in the schema, so a missing code is stored as an empty
    // string.
    ARROW_RETURN_NOT_OK(ibge7_out.Append(ibge7.at(row).value_or("")));
    ARROW_RETURN_NOT_OK(ibge6_out.Append(ibge6.at(row).value_or("")));
    ARROW_RETURN_NOT_OK(append(name_out, name.at(row)));
    ARROW_RETURN_NOT_OK(unit ? uf_out.Append(unit->code) : uf_out.AppendNull());
    // uf_code keeps any code below 256, including those naming no unit such as 0, while uf above
    // is null for them.
    ARROW_RETURN_NOT_OK(uf && *uf < 256 ? uf_code_out.Append(static_cast<std::uint8_t>(*uf)) : uf_code_out.AppendNull());
    ARROW_RETURN_NOT_OK(append(status_out, status.at(row)));
    // in_use is non-nullable: a missing or non-ATIVO status gives false.
    ARROW_RETURN_NOT_OK(in_use_out.Append(status.at(row) == kInUse));
    ARROW_RETURN_NOT_OK(append(capital_out, flag(capital.at(row))));
    ARROW_RETURN_NOT_OK(append(amazon_out, flag(amazon.at(row))));
    ARROW_RETURN_NOT_OK(append(border_out, flag(border.at(row))));
    ARROW_RETURN_NOT_OK(append(mesoregion_out, non_empty(mesoregion.at(row))));
    ARROW_RETURN_NOT_OK(append(microregion_out, non_empty(microregion.at(row))));
    ARROW_RETURN_NOT_OK(append(health_region_out, non_empty(health_region.at(row))));
    ARROW_RETURN_NOT_OK(append(latitude_out, lat));
    ARROW_RETURN_NOT_OK(append(longitude_out, lng));
    // The cast truncates toward zero, so 12.9 m becomes 12.
    ARROW_RETURN_NOT_OK(altitude_m ? altitude_out.Append(static_cast<std::int32_t>(*altitude_m))
                                   : altitude_out.AppendNull());
    ARROW_RETURN_NOT_OK(append(area_out, area_km2));
    // Years that would not fit in 16 bits become null rather than wrapping.
    ARROW_RETURN_NOT_OK(year_installed && *year_installed < 65536
                            ? installed_out.Append(static_cast<std::uint16_t>(*year_installed))
                            : installed_out.AppendNull());
    ARROW_RETURN_NOT_OK(year_extinct && *year_extinct < 65536
                            ? extinct_out.Append(static_cast<std::uint16_t>(*year_extinct))
                            : extinct_out.AppendNull());
    ARROW_RETURN_NOT_OK(append(successor_out, non_empty(successor.at(row))));
  }

  arrow::ArrayVector columns;
  // The builders must stay in the schema's field order, since the batch pairs columns with fields
  // by position.
  for (arrow::ArrayBuilder* builder : std::initializer_list<arrow::ArrayBuilder*>{
           &ibge7_out, &ibge6_out, &name_out, &uf_out, &uf_code_out, &status_out, &in_use_out, &capital_out,
           &amazon_out, &border_out, &mesoregion_out, &microregion_out, &health_region_out, &latitude_out,
           &longitude_out, &altitude_out, &area_out, &installed_out, &extinct_out, &successor_out}) {
    std::shared_ptr<arrow::Array> column;
    ARROW_RETURN_NOT_OK(builder->Finish(&column));
    columns.push_back(std::move(column));
  }
  // Every builder received exactly one entry per raw row, so the raw row count is the batch
  // length.
  return arrow::RecordBatch::Make(municipality_schema(), raw.num_rows(), std::move(columns));
}

}  // namespace

std::shared_ptr<arrow::Schema> municipality_schema() {
  // Built once on first call; every call returns the same schema object.
  static const auto schema = arrow::schema({
      arrow::field("ibge7", arrow::utf8(), false),
      arrow::field("ibge6", arrow::utf8(), false),
      arrow::field("name", arrow::utf8()),
      arrow::field("uf", arrow::utf8()),
      arrow::field("uf_code", arrow::uint8()),
      arrow::field("status", arrow::utf8()),
      arrow::field("in_use", arrow::boolean(), false),
      arrow::field("capital", arrow::boolean()),
      arrow::field("legal_amazon", arrow::boolean()),
      arrow::field("border_strip", arrow::boolean()),
      arrow::field("mesoregion_code", arrow::utf8()),
      arrow::field("microregion_code", arrow::utf8()),
      arrow::field("health_region_code", arrow::utf8()),
      arrow::field("latitude", arrow::float64()),
      arrow::field("longitude", arrow::float64()),
      arrow::field("altitude_m", arrow::int32()),
      arrow::field("area_km2", arrow::float64()),
      arrow::field("year_installed", arrow::uint16()),
      arrow::field("year_extinct", arrow::uint16()),
      arrow::field("successor_ibge7", arrow::utf8()),
  });
  return schema;
}

Result<std::shared_ptr<arrow::RecordBatch>> municipalities_from_dbf(std::span<const std::uint8_t> dbf) {
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> raw, read_dbf(dbf));
  auto mapped = map_table(*raw);
  // Arrow failures from building the columns become an analytical-transform error; DBF reader
  // errors pass through unchanged.
  if (!mapped.ok()) return CoreError::analytical_transform(mapped.status().ToString());
  return std::move(mapped).ValueOrDie();
}

Result<std::shared_ptr<arrow::RecordBatch>> read_municipality_table(const std::filesystem::path& path) {
  // Opening and reading failures both report not found with the same message naming the path.
  std::ifstream in(path, std::ios::binary);
  if (!in) return CoreError::not_found(std::string(kTableNotFound) + path.string());
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return CoreError::not_found(std::string(kTableNotFound) + path.string());
  return municipalities_from_dbf(bytes);
}

}  // namespace vantora
