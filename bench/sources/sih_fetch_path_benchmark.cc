// The SIH fetch path without the network, on real RD files: explode the .dbc, decode the
// fields of the DBF the mapping reads, normalise into the canonical batch. Figures, per file:
//   dbf_MBps / rows_per_s        throughput of the whole path, in DBF bytes and rows
//   normalise_over_decode        time of the mapping step / time of explode + decode
//   rss_peak_over_dbf            resident-set growth of one whole path / DBF size
//                                (sih_path_memory and sih_path_memory_cold, meaningful
//                                alone in a fresh process:
//                                --benchmark_filter=sih_path_memory/RDAC2203x32/)
// bench/sih_peers.py runs the same path with pyreaddbc + dbfread + pandas beside it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <arrow/record_batch.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"

namespace {

std::vector<std::uint8_t> read_file(const std::string& stem) {
  std::ifstream in(std::filesystem::path(VANTORA_TEST_DATA_DIR) / (stem + ".dbc"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real file as downloaded (dbc) with its DBF image; or, for the scaled inputs, a DBF
// whose records are those of a real file repeated 32 times over (a state-sized month),
// for which the path starts at the DBF (there is no .dbc of it).
struct Input {
  std::vector<std::uint8_t> dbc;  // empty for repeated inputs
  std::vector<std::uint8_t> dbf;
};

std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t>& dbf, std::uint32_t times) {
  const std::size_t header = dbf[8] | (dbf[9] << 8), width = dbf[10] | (dbf[11] << 8);
  const std::uint32_t count = dbf[4] | (dbf[5] << 8) | (dbf[6] << 16) | (std::uint32_t(dbf[7]) << 24);
  const std::size_t body = std::size_t(count) * width;
  std::vector<std::uint8_t> out(dbf.begin(), dbf.begin() + static_cast<std::ptrdiff_t>(header));
  out.reserve(header + body * times);
  for (std::uint32_t i = 0; i < times; ++i) {
    out.insert(out.end(), dbf.begin() + static_cast<std::ptrdiff_t>(header),
               dbf.begin() + static_cast<std::ptrdiff_t>(header + body));
  }
  const std::uint32_t total = count * times;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  return out;
}

Input input_of(const std::string& name) {
  const vantora::DbcDecompressor decompressor;
  const bool scaled = name.ends_with("x32");
  Input input;
  input.dbc = read_file(scaled ? name.substr(0, name.size() - 3) : name);
  auto dbf = decompressor.decompress(input.dbc);
  if (!dbf.ok()) return {};
  input.dbf = scaled ? repeated(*dbf, 32) : std::move(dbf).value();
  if (scaled) input.dbc.clear();
  return input;
}

const vantora::MappedSource& sih() {
  static const auto source = std::dynamic_pointer_cast<const vantora::MappedSource>(vantora::make_sih_source());
  return *source;
}

// Thread CPU time: the machines these run on are shared, so wall time mostly measures
// the neighbours.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sih_path(benchmark::State& state, const std::string& name) {
  const Input input = input_of(name);
  if (input.dbf.empty()) {
    state.SkipWithError("the .dbc file did not explode");
    return;
  }
  const vantora::DbcDecompressor decompressor;
  double decode_seconds = 0, normalise_seconds = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const double start = cpu_seconds();
    std::vector<std::uint8_t> exploded;
    if (!input.dbc.empty()) {
      auto dbf = decompressor.decompress(input.dbc);
      if (!dbf.ok()) return state.SkipWithError(dbf.error().display().c_str());
      exploded = std::move(dbf).value();
    }
    auto raw = vantora::read_dbf_fields(input.dbc.empty() ? input.dbf : exploded, sih().fields_read());
    if (!raw.ok()) return state.SkipWithError(raw.error().display().c_str());
    const double decoded = cpu_seconds();
    auto batch = sih().normalise_table(**raw);
    if (!batch.ok()) return state.SkipWithError(batch.error().display().c_str());
    benchmark::DoNotOptimize(*batch);
    const double done = cpu_seconds();
    decode_seconds += decoded - start;
    normalise_seconds += done - decoded;
    rows += (*batch)->num_rows();
  }
  const double total = decode_seconds + normalise_seconds;
  state.counters["dbf_MBps"] =
      static_cast<double>(input.dbf.size()) * static_cast<double>(state.iterations()) / total / 1e6;
  state.counters["rows_per_s"] = static_cast<double>(rows) / total;
  state.counters["normalise_over_decode"] = normalise_seconds / decode_seconds;
  state.counters["explode_in_path"] = input.dbc.empty() ? 0 : 1;
  state.counters["dbf_MB"] = static_cast<double>(input.dbf.size()) / 1e6;
}

// The path of fetch(columns="all") after the explode: every field of the DBF decoded and
// typed, the canonical columns mapped from the same decode. bench/records_peers.py puts
// it beside dbfread on the same DBF.
void records_all(benchmark::State& state, const std::string& name) {
  const Input input = input_of(name);
  if (input.dbf.empty()) return state.SkipWithError("the .dbc file did not explode");
  const vantora::RecordColumns all{.mode = vantora::RecordColumns::Mode::kAll};
  double seconds = 0;
  for (auto _ : state) {
    const double start = cpu_seconds();
    auto batches = sih().map_own_table(input.dbf, name, all);
    if (!batches.ok()) return state.SkipWithError(batches.error().display().c_str());
    benchmark::DoNotOptimize(*batches);
    seconds += cpu_seconds() - start;
  }
  state.counters["dbf_MBps"] = static_cast<double>(input.dbf.size()) * static_cast<double>(state.iterations()) /
                               seconds / 1e6;
  state.counters["dbf_MB"] = static_cast<double>(input.dbf.size()) / 1e6;
}

long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::string(key).size(), nullptr, 10);
  }
  return -1;
}

struct PathPeak {
  double decode = 0;  // resident-set growth up to the end of decoding, over the DBF size
  double whole = 0;   // the same, for the whole path
  std::int64_t rows = 0;
};

// One whole path, its peak resident set reset first (Linux: "5" > clear_refs). The DBF
// image counts: built inside the path from a .dbc, or handed to it (resident before it)
// for a scaled input.
PathPeak measure_path(const Input& input) {
  const double dbf_size = static_cast<double>(input.dbf.size());
  const bool from_dbc = !input.dbc.empty();
  const vantora::DbcDecompressor decompressor;
  std::vector<std::uint8_t> handed = from_dbc ? std::vector<std::uint8_t>() : input.dbf;
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS:");
  const double resident_before = from_dbc ? 0.0 : dbf_size;
  auto growth = [&] {
    return (static_cast<double>(status_kib("VmHWM:") - before) * 1024.0 + resident_before) / dbf_size;
  };
  PathPeak peak;
  std::shared_ptr<arrow::RecordBatch> raw;
  {
    std::vector<std::uint8_t> dbf =
        from_dbc ? std::move(decompressor.decompress(input.dbc)).value() : std::move(handed);
    auto decoded = vantora::read_dbf_fields(dbf, sih().fields_read());
    if (!decoded.ok()) return peak;
    raw = *decoded;
    peak.decode = growth();
  }
  auto batch = sih().normalise_table(*raw);
  if (!batch.ok()) return peak;
  peak.rows = (*batch)->num_rows();
  peak.whole = growth();
  return peak;
}

// One whole path in a fresh process (--benchmark_filter=sih_path_memory/RDAC2203/), after
// one path over the smallest real file (RDRR9504, 0.16 MB). The allocator's first pages
// (mimalloc gives each size class its own) cost the process a few MB once, whatever the
// file: that warm-up takes them out of the figure, which is most of it for a file of a few
// MB. sih_path_memory_cold keeps them in. A second path over the same file would not do:
// it reuses the pages the first one left and looks smaller than it is.
void sih_path_memory(benchmark::State& state, const std::string& name, bool warm_up) {
  const Input input = input_of(name);
  if (input.dbf.empty()) {
    state.SkipWithError("the .dbc file did not explode");
    return;
  }
  if (warm_up && measure_path(input_of("RDRR9504")).rows == 0) return state.SkipWithError("the warm-up failed");
  for (auto _ : state) {
    const PathPeak peak = measure_path(input);
    if (peak.rows == 0) return state.SkipWithError("the path failed");
    state.counters["rss_peak_over_dbf"] = peak.whole;
    state.counters["decode_peak_over_dbf"] = peak.decode;
    state.counters["rows"] = static_cast<double>(peak.rows);
  }
}

void sih_path_memory_warm(benchmark::State& state, const std::string& name) { sih_path_memory(state, name, true); }
void sih_path_memory_cold(benchmark::State& state, const std::string& name) { sih_path_memory(state, name, false); }

BENCHMARK_CAPTURE(sih_path, RDAC2203, std::string("RDAC2203"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(records_all, RDAC2203, std::string("RDAC2203"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(records_all, RDAC2203x32, std::string("RDAC2203x32"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sih_path, RDRR9504, std::string("RDRR9504"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sih_path, RDAC2203x32, std::string("RDAC2203x32"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sih_path_memory_warm, RDAC2203, std::string("RDAC2203"))
    ->Name("sih_path_memory/RDAC2203")
    ->Iterations(1);
BENCHMARK_CAPTURE(sih_path_memory_warm, RDAC2203x32, std::string("RDAC2203x32"))
    ->Name("sih_path_memory/RDAC2203x32")
    ->Iterations(1);
BENCHMARK_CAPTURE(sih_path_memory_cold, RDAC2203, std::string("RDAC2203"))->Iterations(1);
BENCHMARK_CAPTURE(sih_path_memory_cold, RDAC2203x32, std::string("RDAC2203x32"))->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
