// DBF -> Arrow throughput on real DATASUS tables, in bytes of DBF input per second,
// with the memory a read takes beyond its input:
//   pool_peak_over_input  most bytes the Arrow pool held at once (reservations included) / L
//   rss_peak_over_input   resident-set growth of the read, pages actually touched / L
//   output_over_input     bytes of the finished batch / L
// bench/dbf_peers.py runs this beside dbfread -> pandas and prints the ratios.
#include <arrow/array.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_decompressor.h"

namespace {

std::vector<std::uint8_t> exploded(const std::string& stem) {
  std::ifstream in(std::filesystem::path(VANTORA_TEST_DATA_DIR) / (stem + ".dbc"), std::ios::binary);
  std::vector<std::uint8_t> dbc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto dbf = vantora::DbcDecompressor().decompress(dbc);
  return dbf.ok() ? std::move(dbf).value() : std::vector<std::uint8_t>();
}

// The table's records repeated `times` over, with the record count to match:
// a state-sized SIH month from the small real one.
std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t>& dbf, std::uint32_t times) {
  if (dbf.size() < 12) return {};
  const std::size_t header = dbf[8] | (dbf[9] << 8), width = dbf[10] | (dbf[11] << 8);
  const std::uint32_t count = dbf[4] | (dbf[5] << 8) | (dbf[6] << 16) | (std::uint32_t(dbf[7]) << 24);
  const std::size_t body = std::size_t(count) * width;
  std::vector<std::uint8_t> out(dbf.begin(), dbf.begin() + header);
  out.reserve(header + body * times);
  for (std::uint32_t i = 0; i < times; ++i) out.insert(out.end(), dbf.begin() + header, dbf.begin() + header + body);
  const std::uint32_t total = count * times;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  return out;
}

std::vector<std::uint8_t> input_of(const std::string& name) {
  if (name == "RDAC2203x32") return repeated(exploded("RDAC2203"), 32);
  return exploded(name);
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::string(key).size(), nullptr, 10);
  }
  return -1;
}

// Resets the peak resident-set size to the current one (Linux: "5" > clear_refs).
bool reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear);
}

std::int64_t batch_bytes(const arrow::RecordBatch& batch) {
  std::int64_t total = 0;
  for (const auto& column : batch.columns()) {
    for (const auto& buffer : column->data()->buffers) total += buffer ? buffer->size() : 0;
  }
  return total;
}

void read_dbf_speed(benchmark::State& state, const std::string& stem) {
  const std::vector<std::uint8_t> dbf = input_of(stem);
  if (dbf.empty()) {
    state.SkipWithError("the .dbc file did not explode");
    return;
  }
  for (auto _ : state) {
    auto batch = vantora::read_dbf(dbf);
    if (!batch.ok()) {
      state.SkipWithError(batch.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(*batch);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(dbf.size()));
  state.counters["input_mb"] = static_cast<double>(dbf.size()) / 1e6;
}

// One read. Its resident-set growth is only meaningful as the first read of a
// fresh process (allocators keep freed pages): run it alone, as
// bench/dbf_peers.py does, with --benchmark_filter=read_dbf_memory/<file>.
void read_dbf_memory(benchmark::State& state, const std::string& stem) {
  const std::vector<std::uint8_t> dbf = input_of(stem);
  if (dbf.empty()) {
    state.SkipWithError("the .dbc file did not explode");
    return;
  }
  const double input = static_cast<double>(dbf.size());
  // Warm up the Arrow library and allocator on the header and a few records only.
  const std::size_t header = dbf[8] | (dbf[9] << 8), width = dbf[10] | (dbf[11] << 8);
  auto warm_up = vantora::read_dbf(std::span(dbf).first(std::min(dbf.size(), header + 8 * width)));
  benchmark::DoNotOptimize(warm_up);
  warm_up = vantora::CoreError::not_found("");
  for (auto _ : state) {
    arrow::ProxyMemoryPool pool(arrow::default_memory_pool());
    bool rss_ok = reset_peak_rss();
    long before_kib = status_kib("VmRSS:");
    auto batch = vantora::read_dbf(dbf, &pool);
    long peak_kib = status_kib("VmHWM:");
    if (!batch.ok()) {
      state.SkipWithError(batch.error().display().c_str());
      return;
    }
    state.counters["pool_peak_over_input"] = static_cast<double>(pool.max_memory()) / input;
    if (rss_ok && before_kib >= 0 && peak_kib >= 0) {
      state.counters["rss_peak_over_input"] = static_cast<double>(peak_kib - before_kib) * 1024.0 / input;
    }
    state.counters["output_over_input"] = static_cast<double>(batch_bytes(**batch)) / input;
  }
}

BENCHMARK_CAPTURE(read_dbf_speed, RDAC2203, std::string("RDAC2203"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dbf_speed, DNAP2019, std::string("DNAP2019"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dbf_speed, RDAC2203x32, std::string("RDAC2203x32"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dbf_memory, RDAC2203, std::string("RDAC2203"))->Iterations(1);
BENCHMARK_CAPTURE(read_dbf_memory, DNAP2019, std::string("DNAP2019"))->Iterations(1);
BENCHMARK_CAPTURE(read_dbf_memory, RDAC2203x32, std::string("RDAC2203x32"))->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
