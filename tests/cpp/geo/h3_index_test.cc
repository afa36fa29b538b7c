/*
 * Tests latlng_to_h3 and h3_cell_from_radians against cells from a reference H3 library: fixed
 * known points, refused resolutions and coordinates with their exact error details, and a bulk
 * comparison at all 16 resolutions. The bulk test runs h3_oracle_points.py through the shell. It
 * reads back a binary file holding a uint64 count followed by that many OraclePoint records, and
 * compares each stored cell with ours, using 0 for a refused conversion.
 */
#include "core/domain/transforms/geo/h3_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vantora::geo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LatLngToH3, KnownCells) {
  struct Case {
    double lat;
    double lng;
    std::uint8_t resolution;
    std::uint64_t cell;
  };
  // Values given by the reference H3 library.
  const Case cases[] = {
      {0, 0, 0, 0x8075fffffffffff},
      {-15.78, -47.93, 9, 0x89a8c248863ffff},      // Brasília
      {-23.5505, -46.6333, 15, 0x8fa8100c0289ba4},  // São Paulo, finest resolution
      {90, 0, 15, 0x8f0326233ab0399},               // north pole
      {-90, 123, 7, 0x87f29380effffff},             // south pole
      {0, 180, 3, 0x837eb5fffffffff},               // both sides of the antimeridian
      {0, -180, 3, 0x837eb5fffffffff},
      {45, 10, 1, 0x811ebffffffffff},
      {100, 0, 5, 0x85054b6bfffffff},  // beyond 90°: taken as the point it designates
  };
  for (const Case& c : cases) {
    const auto cell = latlng_to_h3(c.lat, c.lng, c.resolution);
    ASSERT_TRUE(cell.ok()) << c.lat << "," << c.lng << ": " << cell.error().display();
    // The resolution is widened to int so it prints as a number, not as a character.
    EXPECT_EQ(*cell, c.cell) << c.lat << "," << c.lng << " res " << int{c.resolution};
  }
}

TEST(LatLngToH3, RefusedInputs) {
  struct Case {
    double lat;
    double lng;
    std::uint8_t resolution;
    const char* detail;
  };
  // The expected order of checks is resolution first (an infinite latitude with resolution 255
  // still reports the resolution), then latitude, then longitude; a NaN latitude gets the same
  // detail as an infinite one.
  const Case cases[] = {
      {0, 0, 16, "Resolução H3 inválida (16): invalid resolution (got 16): out of range"},
      {kInf, 0, 255, "Resolução H3 inválida (255): invalid resolution (got 255): out of range"},
      {kInf, 10, 9, "Coordenadas inválidas (lat: inf, lng: 10): invalid latitude/longitude (got inf): infinite latitude"},
      {-kInf, 0.5, 0,
       "Coordenadas inválidas (lat: -inf, lng: 0.5): invalid latitude/longitude (got -inf): infinite latitude"},
      {kNaN, kInf, 3, "Coordenadas inválidas (lat: NaN, lng: inf): invalid latitude/longitude (got NaN): infinite latitude"},
      {-15.78, kInf, 7,
       "Coordenadas inválidas (lat: -15.78, lng: inf): invalid latitude/longitude (got inf): infinite longitude"},
      {90, kNaN, 15, "Coordenadas inválidas (lat: 90, lng: NaN): invalid latitude/longitude (got NaN): infinite longitude"},
  };
  for (const Case& c : cases) {
    const auto cell = latlng_to_h3(c.lat, c.lng, c.resolution);
    ASSERT_FALSE(cell.ok()) << c.detail;
    EXPECT_EQ(cell.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(cell.error().detail(), c.detail);
  }
  // display() adds the validation prefix in front of the same detail.
  EXPECT_EQ(latlng_to_h3(0, 0, 16).error().display(),
            "Erro de validação ou esquema: Resolução H3 inválida (16): invalid resolution (got 16): out of range");
}

TEST(H3CellFromRadians, EmptyOutsideItsDomain) {
  // The radians form returns an empty value rather than an error, both for a resolution outside
  // 0..15 and for a non-finite coordinate.
  EXPECT_FALSE(h3_cell_from_radians(0, 0, -1));
  EXPECT_FALSE(h3_cell_from_radians(0, 0, 16));
  EXPECT_FALSE(h3_cell_from_radians(kNaN, 0, 7));
  EXPECT_FALSE(h3_cell_from_radians(0, -kInf, 7));
  EXPECT_EQ(h3_cell_from_radians(-15.78 * kDegreesToRadians, -47.93 * kDegreesToRadians, 9), 0x89a8c248863ffffu);
}

// Points and the reference library's cells at every resolution, written by
// h3_oracle_points.py (uniform random points plus poles, antimeridian,
// pentagon neighbourhoods, cell and face edges, out-of-range coordinates).
// VANTORA_H3_ORACLE_POINTS sets the number of random points (default 200000).
struct OraclePoint {
  // Latitude and longitude in degrees, as the script writes them.
  double lat;
  double lng;
  // One cell per resolution, indexed by resolution 0..15.
  std::uint64_t cells[16];
};
// 8 + 8 + 16 * 8 bytes: no padding, so a raw read matches the script's record layout.
static_assert(sizeof(OraclePoint) == 144);

std::vector<OraclePoint> load_oracle_points() {
  const char* requested = std::getenv("VANTORA_H3_ORACLE_POINTS");
  // The environment value is passed to the script's --random option unchecked.
  const std::string random_points = requested != nullptr ? requested : "200000";
  // The file name carries the process id, so concurrent test runs do not clash.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vantora_h3_oracle_" + std::to_string(getpid()) + ".bin");
  const std::string command = "python3 \"" VANTORA_SOURCE_DIR "/tests/cpp/geo/h3_oracle_points.py\" --random " +
                              random_points + " --out \"" + file.string() + "\"";
  // A script failure gives an empty vector, which the test reports as a failed assertion.
  if (std::system(command.c_str()) != 0) return {};

  std::ifstream in(file, std::ios::binary);
  std::uint64_t count = 0;
  in.read(reinterpret_cast<char*>(&count), sizeof count);
  std::vector<OraclePoint> points(count);
  // The count is taken from the file; a short or failed read leaves the stream failed, and then
  // every point is discarded.
  in.read(reinterpret_cast<char*>(points.data()), static_cast<std::streamsize>(count * sizeof(OraclePoint)));
  if (!in) points.clear();
  in.close();
  std::filesystem::remove(file);
  return points;
}

TEST(LatLngToH3, MatchesReferenceLibraryEverywhere) {
  const std::vector<OraclePoint> points = load_oracle_points();
  ASSERT_FALSE(points.empty()) << "h3_oracle_points.py failed (needs python3 with numpy and h3)";

  std::size_t mismatches = 0;
  std::ostringstream first;
  for (const OraclePoint& p : points) {
    for (int res = 0; res <= kH3MaxResolution; ++res) {
      const auto cell = latlng_to_h3(p.lat, p.lng, static_cast<std::uint8_t>(res));
      // A refused conversion counts as 0, so the reference file has to hold 0 wherever the library
      // refuses.
      const std::uint64_t ours = cell.ok() ? *cell : 0;
      // Every mismatch is counted, but only the first 10 are described in the message.
      if (ours != p.cells[res] && ++mismatches <= 10) {
        // 17 significant digits let a double be told apart exactly when reproducing a mismatch.
        first.precision(17);
        first << "\n  (" << p.lat << ", " << p.lng << ") res " << res << ": ours " << std::hex << ours
              << ", reference " << p.cells[res] << std::dec;
      }
    }
  }
  // Each point is converted once per resolution, hence 16 conversions per point.
  EXPECT_EQ(mismatches, 0u) << "of " << points.size() * 16 << " conversions" << first.str();
  std::cout << "[ compared ] " << points.size() << " points x 16 resolutions\n";
}

}  // namespace
}  // namespace vantora::geo
