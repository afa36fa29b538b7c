// Harmonisation of municipality codes, as run once per row of every ingested table:
// ten million mixed six- and seven-digit codes through the allocation-free path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/domain/transforms/ibge.h"

namespace {

// Builds a reproducible input from a fixed-seed generator; each odd-indexed code is replaced by
// its canonical seven-character form, so half the inputs are six digits long and half are seven.
std::vector<std::string> mixed_codes(std::size_t count) {
  std::mt19937_64 random(20240301);
  std::uniform_int_distribution<std::uint32_t> six_digits(110000, 539999);
  std::vector<std::string> codes;
  codes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string code = std::to_string(six_digits(random));
    if (i % 2 == 1) {
      char canonical[7];
      vantora::harmonize_ibge_code_into(code, canonical);
      // The canonical buffer has no terminator, so its length is given explicitly.
      code.assign(canonical, 7);
    }
    codes.push_back(std::move(code));
  }
  return codes;
}

void BM_HarmonizeMixedCodes(benchmark::State& state) {
  const std::vector<std::string> codes = mixed_codes(10'000'000);
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    for (const std::string& code : codes) {
      char canonical[7];
      // The last canonical character is summed only when harmonisation succeeds; this keeps the
      // results observable.
      checksum += vantora::harmonize_ibge_code_into(code, canonical) ? canonical[6] : 0;
    }
    benchmark::DoNotOptimize(checksum);
  }
  // Items counted are iterations times ten million codes.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * codes.size()));
}
BENCHMARK(BM_HarmonizeMixedCodes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
