// Point-to-cell throughput of the H3 and S2-style conversions. Items are
// points; bench/h3_peers.py runs the h3 package on the same points and
// prints the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/domain/transforms/geo/h3_index.h"
#include "core/domain/transforms/geo/s2_cell.h"

namespace {

struct Point {
  double lat;
  double lng;
};

// Points spread evenly over the sphere by the R2 low-discrepancy sequence
// (uniform in sin(latitude) and in longitude); h3_peers.py builds the same set.
const std::vector<Point>& sphere_points() {
  static const std::vector<Point> points = [] {
    constexpr int kCount = 1 << 16;
    constexpr double kG = 1.32471795724474602596;  // plastic number
    constexpr double kA1 = 1.0 / kG;
    constexpr double kA2 = 1.0 / (kG * kG);
    std::vector<Point> out;
    out.reserve(kCount);
    for (int n = 0; n < kCount; ++n) {
      const double u = std::fmod(0.5 + kA1 * n, 1.0);
      const double v = std::fmod(0.5 + kA2 * n, 1.0);
      out.push_back({std::asin(2.0 * u - 1.0) * 57.29577951308232, 360.0 * v - 180.0});
    }
    return out;
  }();
  return points;
}

void BM_LatLngToH3(benchmark::State& state) {
  const auto resolution = static_cast<std::uint8_t>(state.range(0));
  const std::vector<Point>& points = sphere_points();
  for (auto _ : state) {
    std::uint64_t sink = 0;
    for (const Point& p : points) sink ^= *vantora::geo::latlng_to_h3(p.lat, p.lng, resolution);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_LatLngToH3)->Arg(0)->Arg(5)->Arg(9)->Arg(15);

void BM_LatLngToS2(benchmark::State& state) {
  const auto level = static_cast<std::uint8_t>(state.range(0));
  const std::vector<Point>& points = sphere_points();
  for (auto _ : state) {
    std::uint64_t sink = 0;
    for (const Point& p : points) sink ^= *vantora::geo::latlng_to_s2(p.lat, p.lng, level);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_LatLngToS2)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
