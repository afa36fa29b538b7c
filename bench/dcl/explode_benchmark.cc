// Explode throughput on the real `.dbc` files, ours beside StormLib's PKWARE
// DCL explode, in MB/s of output. bench/explode_peers.py adds blast (pyreaddbc)
// and prints the ratios. Ours verifies the container's CRC-32 as it decodes;
// checksum/ shows what that part alone costs on the same output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/decoders/dcl/crc32.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "tests/cpp/dcl/pklib_peer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void explode_ours(benchmark::State& state, const Bytes& dbc) {
  const vantora::DbcDecompressor decompressor;
  std::size_t produced = 0;
  for (auto _ : state) {
    auto image = decompressor.decompress(dbc);
    if (!image.ok()) {
      state.SkipWithError(image.error().display().c_str());
      return;
    }
    produced = image->size();
    benchmark::DoNotOptimize(image->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(produced * state.iterations()));
}

// StormLib decodes the stream only; the header copy it skips is a few KB.
void explode_stormlib(benchmark::State& state, const Bytes& dbc) {
  std::size_t header = dbc[8] | (std::size_t{dbc[9]} << 8);
  std::span<const std::uint8_t> stream = std::span(dbc).subspan(header + 4);
  std::size_t produced = 0;
  for (auto _ : state) {
    auto out = vantora::pklib::explode_bytes(stream, produced);
    if (!out) {
      state.SkipWithError("StormLib explode failed");
      return;
    }
    produced = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>((produced + header) * state.iterations()));
}

void checksum_image(benchmark::State& state, const Bytes& dbc) {
  auto image = vantora::DbcDecompressor().decompress(dbc);
  if (!image.ok()) {
    state.SkipWithError(image.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantora::crc32_of(*image));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(image->size() * state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VANTORA_TEST_DATA_DIR)) {
    if (entry.path().extension() == ".dbc") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  static std::vector<Bytes> inputs;
  inputs.reserve(files.size());
  for (const auto& path : files) {
    inputs.push_back(read_file(path));
    const Bytes& dbc = inputs.back();
    std::string name = path.filename().string();
    benchmark::RegisterBenchmark(("explode/ours/" + name).c_str(), explode_ours, std::cref(dbc));
    benchmark::RegisterBenchmark(("explode/stormlib/" + name).c_str(), explode_stormlib, std::cref(dbc));
    benchmark::RegisterBenchmark(("checksum/crc32/" + name).c_str(), checksum_image, std::cref(dbc));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
