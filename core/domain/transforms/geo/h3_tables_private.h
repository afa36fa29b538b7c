// Constant tables of the H3 grid, shared read-only by the point-to-cell
// conversion. Private to the geo component.
#pragma once

#include <cstdint>

namespace vantora::geo::h3_tables {

inline constexpr int kFaceCount = 20;
inline constexpr int kBaseCellCount = 122;
inline constexpr int kPentagonCount = 12;

struct Vec3 {
  double x;
  double y;
  double z;
};

struct BaseCellOrientation {
  std::int8_t base_cell;
  std::int8_t ccw_rotations;
};

struct Pentagon {
  int base_cell;
  int cw_offset_faces[2];
};

extern const Vec3 kFaceCentres[kFaceCount];
extern const double kFaceAxisAzimuth[kFaceCount];
extern const BaseCellOrientation kBaseCellOfFaceIjk[kFaceCount][27];
extern const Pentagon kPentagons[kPentagonCount];

}  // namespace vantora::geo::h3_tables
