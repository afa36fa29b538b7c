// Copernicus ERA5-Land climate reanalysis: gridded values in the climate observation
// schema, delivered as Parquet (or DBF).
//
// Raw fields read, the first one holding a value winning row by row: cell_id or grid_id
// (grid identifier), latitude or lat, longitude or lon, t2m_c or temp_mean (mean 2 m
// temperature); t2m_max, t2m_min, rh, tp_mm and ssrd one field each. Values are taken as
// stored: the publisher's export already carries the units the canonical names state.
#include "core/sources/global/copernicus_era5.h"

#include <charconv>
#include <exception>
#include <string>
#include <utility>

#include <arrow/buffer.h>
#include <arrow/builder.h>
#include <arrow/io/memory.h>
#include <parquet/arrow/reader.h>
#include <parquet/properties.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dbf/text_decoding.h"
#include "core/sources/catalogue.h"
#include "core/sources/location.h"

namespace vantora {
namespace {

constexpr std::int64_t kParquetBatchRows = 1024;
// The reanalysis rows carry no time of their own: every row is dated 2024-01-01 00:00 UTC.
constexpr std::int64_t kObservationTime = 1704067200;
// Mean temperature of a grid cell whose file carries none.
constexpr float kDefaultMeanTemperature = 24.0f;
constexpr int kH3Resolution = 7;

constexpr std::string_view kHeaderError = "Falha ao ler cabeçalho Parquet ERA5: ";
constexpr std::string_view kReaderError = "Falha ao construir leitor Parquet ERA5: ";
constexpr std::string_view kBatchError = "Erro na leitura de batch Parquet ERA5: ";

std::string primary(const FetchParams& params) {
  return join(endpoint::kCopernicusCds, "/api/v2/resources/", "reanalysis-era5-land-", year_text(params),
              ".parquet");
}

template <typename Builder>
arrow::Result<ArrayPtr> finish(Builder& builder) {
  ArrayPtr out;
  ARROW_RETURN_NOT_OK(builder.Finish(&out));
  return out;
}

// The float reading of the first of two fields that gives a value in the row.
class FirstFloat {
 public:
  FirstFloat(const RawTable& table, std::string_view first, std::string_view second)
      : first_(table, first), second_(table, second) {}
  std::optional<double> at(std::int64_t row) const {
    if (auto value = first_.at(row)) return value;
    return second_.at(row);
  }

 private:
  FloatReading first_;
  FloatReading second_;
};

// Parquet readers hand string columns over as stored, without checking their UTF-8:
// each ill-formed byte becomes U+FFFD, as in every other text the engine reads.
std::string well_formed_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t at = 0;
  while (at < text.size()) {
    // No proper prefix of a multi-byte sequence is itself well formed.
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 4 && at + n <= text.size() && length == 0; ++n) {
      if (is_valid_utf8(bytes + at, n)) length = n;
    }
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

// Grid identifier: the trimmed text of cell_id (else grid_id) when not empty, else
// "ERA5_{row}" counted within the batch.
arrow::Result<ArrayPtr> grid_id(const RawTable& table) {
  TextReading cell(table, "cell_id");
  TextReading grid(table, "grid_id");
  arrow::StringBuilder builder;
  ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
  ARROW_RETURN_NOT_OK(builder.ReserveData(table.num_rows() * 10));
  std::string generated = "ERA5_";
  for (std::int64_t row = 0; row < table.num_rows(); ++row) {
    auto text = cell.at(row);
    if (!text) text = grid.at(row);
    if (text && !text->empty()) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
      ARROW_RETURN_NOT_OK(is_valid_utf8(bytes, text->size()) ? builder.Append(*text)
                                                              : builder.Append(well_formed_utf8(*text)));
      continue;
    }
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, row);
    generated.resize(5);
    generated.append(digits, end);
    ARROW_RETURN_NOT_OK(builder.Append(generated));
  }
  return finish(builder);
}

arrow::Result<ArrayPtr> mean_temperature(const RawTable& table) {
  FirstFloat reading(table, "t2m_c", "temp_mean");
  arrow::FloatBuilder builder;
  ARROW_RETURN_NOT_OK(builder.Reserve(table.num_rows()));
  for (std::int64_t row = 0; row < table.num_rows(); ++row) {
    auto value = reading.at(row);
    builder.UnsafeAppend(value ? static_cast<float>(*value) : kDefaultMeanTemperature);
  }
  return finish(builder);
}

const SourceDefinition& era5_definition() {
  static const auto kTimestampType = arrow::timestamp(arrow::TimeUnit::SECOND, "UTC");
  static const ColumnMapping kColumns[] = {
      {"station_or_grid_id", arrow::utf8(), kRequired, grid_id},
      {"timestamp_utc", kTimestampType, kRequired, constant_timestamp(kObservationTime, kTimestampType)},
      {"latitude", arrow::float64(), kRequired, first_f64_or({"latitude", "lat"}, 0.0)},
      {"longitude", arrow::float64(), kRequired, first_f64_or({"longitude", "lon"}, 0.0)},
      // Only the long coordinate names count for the cell: lat/lon alone index (0°, 0°).
      {"h3_index_res7", arrow::uint64(), kRequired, h3_cell_of_point("latitude", 0.0, "longitude", 0.0, kH3Resolution)},
      {"temperature_mean_c", arrow::float32(), kNullable, mean_temperature},
      {"temperature_max_c", arrow::float32(), kNullable, first_optional_f32({"t2m_max"})},
      {"temperature_min_c", arrow::float32(), kNullable, first_optional_f32({"t2m_min"})},
      {"relative_humidity_percent", arrow::float32(), kNullable, first_optional_f32({"rh"})},
      {"precipitation_total_mm", arrow::float32(), kNullable, first_optional_f32({"tp_mm"})},
      {"solar_radiation_kj_m2", arrow::float32(), kNullable, first_optional_f32({"ssrd"})},
  };
  static const SourceDefinition kEra5{
      .metadata = {.scope = SourceScope::global(),
                   .id = "global.copernicus_era5",
                   .display_name = "Copernicus ERA5-Land Reanalysis",
                   .publisher = "European Centre for Medium-Range Weather Forecasts (ECMWF)",
                   .periodicity = "Horária / Diária / Mensal",
                   .spatial_granularity = "Grade Geodésica 0.1° / H3 Resolução 7",
                   .first_year = 1950,
                   .last_year = 2026,
                   .category = 3},
      .shape = FetchShape::kClimateGrid,
      .columns = kColumns,
      .primary_url = primary,
      .assembly_failure = {ErrorKind::kAnalyticalTransform, "Falha ao gerar RecordBatch climático ERA5: "},
  };
  return kEra5;
}

bool is_parquet(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 3 && bytes[0] == 'P' && bytes[1] == 'A' && bytes[2] == 'R' && bytes[3] == '1';
}

CoreError parquet_failure(std::string_view message, const arrow::Status& status) {
  return CoreError::tabular_decoding(std::string(message) + status.ToString());
}

}  // namespace

CopernicusEra5Source::CopernicusEra5Source() : table_(era5_definition()) {}

Result<Batches> CopernicusEra5Source::read_parquet(std::span<const std::uint8_t> bytes) const {
  // The download is read where it lies: the buffer does not own the bytes.
  auto input = std::make_shared<arrow::io::BufferReader>(std::make_shared<arrow::Buffer>(
      bytes.data(), static_cast<std::int64_t>(bytes.size())));
  parquet::ArrowReaderProperties properties;
  properties.set_batch_size(kParquetBatchRows);

  // The Parquet library reports most faults as Status values but may still throw from
  // deep inside its decoders; each phase maps either to its own message.
  parquet::arrow::FileReaderBuilder builder;
  try {
    if (arrow::Status opened = builder.Open(input); !opened.ok()) return parquet_failure(kHeaderError, opened);
  } catch (const std::exception& fault) {
    return CoreError::tabular_decoding(std::string(kHeaderError) + fault.what());
  }

  // The batch reader reads through the file reader, which must outlive it.
  std::unique_ptr<parquet::arrow::FileReader> file;
  std::unique_ptr<arrow::RecordBatchReader> reader;
  try {
    builder.properties(properties);
    auto built = builder.Build();
    if (!built.ok()) return parquet_failure(kReaderError, built.status());
    file = std::move(*built);
    auto batch_reader = file->GetRecordBatchReader();
    if (!batch_reader.ok()) return parquet_failure(kReaderError, batch_reader.status());
    reader = std::move(*batch_reader);
  } catch (const std::exception& fault) {
    return CoreError::tabular_decoding(std::string(kReaderError) + fault.what());
  }

  Batches out;
  while (true) {
    std::shared_ptr<arrow::RecordBatch> raw;
    try {
      if (arrow::Status read = reader->ReadNext(&raw); !read.ok()) return parquet_failure(kBatchError, read);
    } catch (const std::exception& fault) {
      return CoreError::tabular_decoding(std::string(kBatchError) + fault.what());
    }
    if (raw == nullptr) break;
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch, normalise_table(*raw));
    out.push_back(std::move(batch));
  }
  return out;
}

Result<Batches> CopernicusEra5Source::normalise_download(std::span<const std::uint8_t> bytes) const {
  if (is_parquet(bytes)) return read_parquet(bytes);
  if (!bytes.empty()) {
    // A download that is not a DBF table reads as no rows, like an empty one.
    auto raw = read_dbf(bytes);
    if (raw.ok() && (*raw)->num_rows() > 0) {
      VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch, normalise_table(**raw));
      return Batches{std::move(batch)};
    }
  }
  auto empty = arrow::RecordBatch::MakeEmpty(schema());
  if (!empty.ok()) return CoreError::analytical_transform(empty.status().ToString());
  return Batches{std::move(*empty)};
}

asio::awaitable<Result<Batches>> CopernicusEra5Source::fetch(FetchParams params, EnginePorts ports) const {
  if (ports.transport == nullptr) {
    co_return CoreError::validation("EnginePorts sem transporte para download");
  }
  Result<std::string> location = primary_url(params);
  if (!location.ok()) co_return std::move(location).error();
  Result<Bytes> bytes = co_await ports.transport->fetch(std::move(location).value());
  if (!bytes.ok()) co_return std::move(bytes).error();
  co_return normalise_download(*bytes);
}

SourcePtr make_copernicus_era5_source() { return std::make_shared<CopernicusEra5Source>(); }

}  // namespace vantora
