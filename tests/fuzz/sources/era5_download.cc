// libFuzzer harness for the ERA5 adapter's reading of a download: any bytes must give
// batches of the climate observation schema or a tabular decoding error. Inputs whose
// first byte is odd are read behind the Parquet magic, so the fuzzer reaches the Parquet
// reader without having to find the magic. The seeds in tests/fuzz/seeds/era5_download
// are files of tests/cpp/sources/era5_parquet.py stored that way: the byte 0x01 in
// place of "PAR1".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sources/global/copernicus_era5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vantora::CopernicusEra5Source source;
  std::vector<std::uint8_t> bytes;
  if (size > 0 && (data[0] & 1) != 0) bytes = {'P', 'A', 'R', '1'};
  bytes.insert(bytes.end(), data + (size > 0 ? 1 : 0), data + size);

  const bool parquet = bytes.size() > 3 && bytes[0] == 'P' && bytes[1] == 'A' && bytes[2] == 'R' && bytes[3] == '1';

  auto result = source.normalise_download(bytes);
  if (!result.ok()) {
    if (result.error().kind() != vantora::ErrorKind::kTabularDecoding) __builtin_trap();
    return 0;
  }
  for (const auto& batch : *result) {
    if (!batch->schema()->Equals(*source.schema())) __builtin_trap();
    if (!batch->ValidateFull().ok()) __builtin_trap();
    if (parquet && batch->num_rows() > 1024) __builtin_trap();
  }
  return 0;
}
