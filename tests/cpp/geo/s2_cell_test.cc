/*
 * Tests the S2 cell conversions: latlng_to_s2 and coord_to_s2_cell, which must agree, and
 * s2_cell_to_coord. Identifiers are checked field by field with a local layout: face in bits
 * 58-60, level in bits 52-57, and two 26-bit axis indices p and q below them. Cases cover worked
 * cells, refused levels and coordinates, cell centres, a random round trip and refused
 * identifiers.
 */
#include "core/domain/transforms/geo/s2_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

namespace vantora::geo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields compares with defaulted ==, so a mismatch in any field fails a case.
struct Fields {
  std::uint64_t face, level, p, q;
  bool operator==(const Fields&) const = default;
};

Fields fields(std::uint64_t id) {
  // Worked example: 45036030633443840 is 10<<52 plus 512<<26 plus 512, giving face 0, level 10, p
  // 512, q 512.
  return {id >> 58 & 0x7, id >> 52 & 0x3f, id >> 26 & 0x3ffffff, id & 0x3ffffff};
}

// Inverse of fields; inputs are not masked, so each field must already fit its width.
std::uint64_t pack(Fields f) { return f.face << 58 | f.level << 52 | f.p << 26 | f.q; }

TEST(LatLngToS2, WorkedValues) {
  // The default level is 10, as the nullopt case with fields {0, 10, 512, 512} below also shows.
  EXPECT_EQ(*latlng_to_s2(0, 0), 45036030633443840u);
  struct Case {
    double lat, lon;
    std::optional<std::uint8_t> level;
    Fields expected;
  };
  const Case cases[] = {
      {0, 0, std::nullopt, {0, 10, 512, 512}},
      {-15.78, -47.93, 10, {4, 10, 974, 317}},  // Brasília
      // cos(±π/2) is not exactly zero either: the poles sit just off the face centres.
      {90, 0, 10, {2, 10, 511, 512}},
      {-90, 0, 10, {5, 10, 511, 512}},
      // sin(±π) is not exactly zero: the two antimeridians land in neighbouring cells.
      {0, 180, 10, {3, 10, 511, 512}},
      {0, -180, 10, {3, 10, 512, 512}},
      {0, 0, 0, {0, 0, 0, 0}},
      {0, 0, 26, {0, 26, 1u << 25, 1u << 25}},
      {0, 45, 26, {0, 26, (1u << 26) - 1, 1u << 25}},  // on the edge with face 1: the last column
      {0, -90, 26, {4, 26, 1u << 25, 1u << 25}},
  };
  for (const Case& c : cases) {
    const auto id = latlng_to_s2(c.lat, c.lon, c.level);
    ASSERT_TRUE(id.ok()) << id.error().display();
    EXPECT_EQ(fields(*id), c.expected) << c.lat << "," << c.lon;
    // Bits 61-63 are never set in a produced identifier.
    EXPECT_EQ(*id >> 61, 0u);
    // Both entry points must give the same identifier for every accepted case.
    EXPECT_EQ(*coord_to_s2_cell(c.lat, c.lon, c.level), *id);
  }
}

TEST(LatLngToS2, RefusedInputs) {
  struct Case {
    double lat, lon;
    std::optional<std::uint8_t> level;
    const char* detail;
  };
  const Case cases[] = {
      {0, 0, 31, "Nível de resolução S2 31 excede o limite máximo permitido (30)"},
      // the level is checked before the coordinates
      {kNaN, 0, 255, "Nível de resolução S2 255 excede o limite máximo permitido (30)"},
      {0, 0, 27, "Nível de resolução S2 27 não suportado: os índices de 26 bits por eixo comportam no máximo o nível 26"},
      {0, 0, 30, "Nível de resolução S2 30 não suportado: os índices de 26 bits por eixo comportam no máximo o nível 26"},
      {90.5, 0, std::nullopt, "Coordenadas geográficas fora do domínio esférico: lat=90.5, lon=0"},
      {-95, 10, 5, "Coordenadas geográficas fora do domínio esférico: lat=-95, lon=10"},
      {0, 180.25, std::nullopt, "Coordenadas geográficas fora do domínio esférico: lat=0, lon=180.25"},
      {1, kNaN, std::nullopt, "Coordenadas geográficas fora do domínio esférico: lat=1, lon=NaN"},
      {-kInf, 0, std::nullopt, "Coordenadas geográficas fora do domínio esférico: lat=-inf, lon=0"},
      {0.0000001, 1e20, std::nullopt,
       "Coordenadas geográficas fora do domínio esférico: lat=0.0000001, lon=100000000000000000000"},
  };
  for (const Case& c : cases) {
    // Each refused input is tried through both functions, and each must give the same kind and
    // detail.
    for (const auto& id : {latlng_to_s2(c.lat, c.lon, c.level), coord_to_s2_cell(c.lat, c.lon, c.level)}) {
      ASSERT_FALSE(id.ok()) << c.detail;
      EXPECT_EQ(id.error().kind(), ErrorKind::kValidation);
      EXPECT_EQ(id.error().detail(), c.detail);
    }
  }
}

TEST(S2CellToCoord, CentreOfTheCell) {
  const auto centre = s2_cell_to_coord(45036030633443840u);
  ASSERT_TRUE(centre.ok());
  // P = Q = (512 + 0.5) / 1024 * 2 - 1 on face 0.
  const double half = 1.0 / 1024;
  // The face-0 point is (1, P, Q); latitude is asin(Q / |point|) and longitude atan2(P, 1), with
  // 57.29577951308232 converting radians to degrees.
  EXPECT_DOUBLE_EQ(centre->latitude, std::asin(half / std::sqrt(1 + 2 * half * half)) * 57.29577951308232);
  EXPECT_DOUBLE_EQ(centre->longitude, std::atan2(half, 1.0) * 57.29577951308232);

  // Bits 61-63 are ignored.
  const auto flagged = s2_cell_to_coord(45036030633443840u | (std::uint64_t{7} << 61));
  ASSERT_TRUE(flagged.ok());
  EXPECT_EQ(flagged->latitude, centre->latitude);
}

TEST(S2CellToCoord, RoundTripStaysWithinTheCell) {
  // A fixed seed keeps the random points the same on every run.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  for (int n = 0; n < 20000; ++n) {
    // The asin of a uniform value in [-1, 1] spreads the latitudes evenly over the sphere's area,
    // not evenly in degrees.
    const double lat = std::asin(unit(rng)) * 57.29577951308232;
    const double lng = lon(rng);
    for (const std::uint8_t level : {std::uint8_t{1}, std::uint8_t{10}, std::uint8_t{26}}) {
      const std::uint64_t id = *latlng_to_s2(lat, lng, level);
      const auto centre = s2_cell_to_coord(id);
      ASSERT_TRUE(centre.ok());
      // Converting the centre back at the same level must land in the same cell.
      EXPECT_EQ(*latlng_to_s2(centre->latitude, centre->longitude, level), id)
          << lat << "," << lng << " level " << int{level};
    }
  }
}

TEST(S2CellToCoord, RefusedIdentifiers) {
  struct Case {
    std::uint64_t id;
    const char* detail;
  };
  const Case cases[] = {
      {0, "CellID S2 nulo inválido"},
      {pack({6, 10, 0, 0}), "Face do cubo S2 inválida: 6"},
      {pack({7, 0, 0, 0}), "Face do cubo S2 inválida: 7"},
      {pack({0, 31, 0, 0}), "Nível S2 inválido"},
      {pack({5, 63, 1, 1}), "Nível S2 inválido"},
  };
  for (const Case& c : cases) {
    const auto centre = s2_cell_to_coord(c.id);
    ASSERT_FALSE(centre.ok()) << c.detail;
    EXPECT_EQ(centre.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(centre.error().detail(), c.detail);
  }
}

}  // namespace
}  // namespace vantora::geo
