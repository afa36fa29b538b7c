// Copernicus ERA5-Land climate reanalysis: gridded values normalised into the climate
// observation schema.
//
// The download is read as Parquet when it is longer than 3 bytes and starts with the
// Parquet magic "PAR1", otherwise as a DBF table:
//   - Parquet is read from memory in batches of at most 1024 rows, each normalised on
//     its own, so one fetch may yield several batches (none for a file without rows).
//     Errors, all tabular decoding:
//       footer or metadata unreadable  "Falha ao ler cabeçalho Parquet ERA5: {detail}"
//       batch reader not buildable     "Falha ao construir leitor Parquet ERA5: {detail}"
//       a batch cannot be read         "Erro na leitura de batch Parquet ERA5: {detail}"
//   - DBF bytes that do not decode, a table without rows and an empty download all give
//     one batch without rows.
// A batch that cannot be assembled is an analytical transformation error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/sources/mapped_source.h"
#include "core/sources/source.h"

namespace vantora {

class CopernicusEra5Source final : public DataSource {
 public:
  CopernicusEra5Source();

  SourceMetadata metadata() const override { return table_.metadata(); }
  std::shared_ptr<arrow::Schema> schema() const override { return table_.schema(); }
  Result<std::string> primary_url(const FetchParams& params) const override { return table_.primary_url(params); }
  asio::awaitable<Result<Batches>> fetch(FetchParams params, EnginePorts ports) const override;

  // The steps after the download: the downloaded bytes in, the batches out.
  Result<Batches> normalise_download(std::span<const std::uint8_t> bytes) const;
  // One raw batch (Parquet or DBF columns) into the climate observation schema.
  Result<std::shared_ptr<arrow::RecordBatch>> normalise_table(const arrow::RecordBatch& raw) const {
    return table_.normalise_table(raw);
  }

 private:
  Result<Batches> read_parquet(std::span<const std::uint8_t> bytes) const;

  MappedSource table_;
};

}  // namespace vantora
