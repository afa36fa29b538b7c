#include "core/domain/transforms/geo/h3_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/domain/transforms/geo/h3_tables_private.h"
#include "core/domain/transforms/geo/number_text_private.h"

namespace vantora::geo {
namespace {

using h3_tables::Vec3;

// Format notes: the grid constants, each the double nearest to its exact
// value. The arithmetic below keeps the standard's order of operations (and
// its libm calls) so that a point lying on a cell edge falls on the same side
// as in every other conforming implementation.
constexpr double kTwoPi = 6.28318530717958647692528676655900576839433;
// Rotation between the Class II and Class III grids, asin(sqrt(3/28)).
constexpr double kAperture7Rotation = 0.333473172251832115336090755351601070065900389;
// Inverse of the gnomonic length of a resolution-0 cell's unit.
constexpr double kInverseRes0UnitGnomonic = 2.61803398874989588842;
constexpr double kSqrt7 = 2.6457513110645905905016157536392604257102;
// 1 / sin(60°).
constexpr double kInverseSin60 = 1.1547005383792515290182975610039149112953;
// Below this great-circle distance the point is the face centre itself.
constexpr double kCentreEpsilon = 0.0000000000000001;

constexpr int kCellMode = 1;
constexpr int kModeShift = 59;
constexpr int kResolutionShift = 52;
constexpr int kBaseCellShift = 45;
constexpr int kDigitBits = 3;
constexpr std::uint64_t kUnusedDigit = 7;
constexpr int kMaxFaceCoordinate = 2;

// --- Vectors on the unit sphere -------------------------------------------

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// a·u + b·v, component by component.
Vec3 combine(double a, const Vec3& u, double b, const Vec3& v) {
  return {a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

Vec3 cross(const Vec3& u, const Vec3& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// Scales to unit length; a vector whose length is zero (or underflows to
// zero) becomes the zero vector.
void normalize(Vec3& v) {
  const double length = std::sqrt(dot(v, v));
  const double scale = length > 0.0 ? 1.0 / length : 0.0;
  v.x *= scale;
  v.y *= scale;
  v.z *= scale;
}

Vec3 unit_vector(double lat, double lng) {
  const double r = std::cos(lat);
  return {std::cos(lng) * r, std::sin(lng) * r, std::sin(lat)};
}

// Angle brought into [0, 2π) for inputs in (-2π, 4π).
double positive_angle(double rads) {
  double angle = rads < 0.0 ? rads + kTwoPi : rads;
  if (rads >= kTwoPi) angle -= kTwoPi;
  return angle;
}

// A face centre with the local north and east directions of its tangent
// plane, from which azimuths on the face are measured. Face centres are never
// at a pole, so north is always defined.
struct FaceFrame {
  Vec3 centre;
  Vec3 north;
  Vec3 east;
};

std::array<FaceFrame, h3_tables::kFaceCount> build_face_frames() {
  std::array<FaceFrame, h3_tables::kFaceCount> frames{};
  const Vec3 pole{0.0, 0.0, 1.0};
  for (int face = 0; face < h3_tables::kFaceCount; ++face) {
    FaceFrame& frame = frames[face];
    frame.centre = h3_tables::kFaceCentres[face];
    frame.north = combine(1.0, pole, -dot(pole, frame.centre), frame.centre);
    normalize(frame.north);
    frame.east = cross(frame.north, frame.centre);
  }
  return frames;
}

const std::array<FaceFrame, h3_tables::kFaceCount>& face_frames() {
  static const std::array<FaceFrame, h3_tables::kFaceCount> frames = build_face_frames();
  return frames;
}

// Azimuth (clockwise from north) of the point p seen from the face centre.
double azimuth_from_centre(const FaceFrame& frame, const Vec3& p) {
  Vec3 towards = combine(1.0, p, -dot(p, frame.centre), frame.centre);
  normalize(towards);
  return std::atan2(dot(towards, frame.east), dot(towards, frame.north));
}

// --- Point to face hex coordinates ----------------------------------------

struct Hex2d {
  double x;
  double y;
};

struct FacePoint {
  int face;
  Hex2d hex;
};

// The nearest face (smallest squared chord to its centre; the first face wins
// a tie) and the point's position on that face's gnomonic plane, in units of
// the resolution's cell spacing, x along the face's i axis.
FacePoint project_on_face(const Vec3& p, int resolution) {
  int face = 0;
  double chord2 = 5.0;  // above the largest possible squared chord, 4
  for (int f = 0; f < h3_tables::kFaceCount; ++f) {
    const Vec3 d = combine(1.0, h3_tables::kFaceCentres[f], -1.0, p);
    const double candidate = dot(d, d);
    if (candidate < chord2) {
      face = f;
      chord2 = candidate;
    }
  }

  // Chord c and arc r on the unit sphere: cos r = 1 - c²/2.
  double r = std::acos(1 - chord2 * 0.5);
  if (r < kCentreEpsilon) return {face, {0.0, 0.0}};

  const FaceFrame& frame = face_frames()[face];
  double theta =
      positive_angle(h3_tables::kFaceAxisAzimuth[face] - positive_angle(azimuth_from_centre(frame, p)));
  // Odd resolutions use the Class III grid, turned by the aperture-7 angle.
  if (resolution % 2 == 1) theta = positive_angle(theta - kAperture7Rotation);

  r = std::tan(r);  // gnomonic distance from the face centre
  r *= kInverseRes0UnitGnomonic;
  for (int i = 0; i < resolution; ++i) r *= kSqrt7;

  return {face, {r * std::cos(theta), r * std::sin(theta)}};
}

// --- Hexagon coordinates ---------------------------------------------------

// A hexagon in the IJK system of three axes 120° apart, where (i, j, k) and
// (i + t, j + t, k + t) are the same hexagon, is kept with k moved to zero:
// the pair (i - k, j - k).
struct Axial {
  int i;
  int j;
};

// The normal IJK form of a hexagon: all components non-negative, one of
// them zero.
struct Ijk {
  int i;
  int j;
  int k;
};

Ijk normal_ijk(const Axial& a) {
  const int least = std::min(0, std::min(a.i, a.j));
  return {a.i - least, a.j - least, -least};
}

// The hexagon containing a point of the plane. The point is folded into the
// first quadrant, placed in the parallelogram cell (m1, m2) of the i/j axes,
// and the fractional position (r1, r2) inside that parallelogram decides
// which of its hexagon centres is nearest; the fold is then undone.
Axial hexagon_containing(const Hex2d& v) {
  const double a1 = std::fabs(v.x);
  const double a2 = std::fabs(v.y);
  const double x2 = a2 * kInverseSin60;
  const double x1 = a1 + x2 / 2.0;
  const int m1 = static_cast<int>(x1);
  const int m2 = static_cast<int>(x2);
  const double r1 = x1 - m1;
  const double r2 = x2 - m2;

  int i;
  int j;
  if (r1 < 0.5) {
    if (r1 < 1.0 / 3.0) {
      i = m1;
      j = r2 < (1.0 + r1) / 2.0 ? m2 : m2 + 1;
    } else {
      j = r2 < 1.0 - r1 ? m2 : m2 + 1;
      i = (1.0 - r1) <= r2 && r2 < 2.0 * r1 ? m1 + 1 : m1;
    }
  } else {
    if (r1 < 2.0 / 3.0) {
      j = r2 < 1.0 - r1 ? m2 : m2 + 1;
      i = (2.0 * r1 - 1.0) < r2 && r2 < (1.0 - r1) ? m1 : m1 + 1;
    } else {
      i = m1 + 1;
      j = r2 < r1 / 2.0 ? m2 : m2 + 1;
    }
  }

  // Mirror across the y axis: i' = j - i; across the x axis: i' = i - j, j' = -j.
  if (v.x < 0.0) i = j - i;
  if (v.y < 0.0) {
    i -= j;
    j = -j;
  }
  return {i, j};
}

// Nearest integer to n / 7 (n / 7 is never halfway between two integers).
int round_div7(int n) { return n >= 0 ? (n + 3) / 7 : -((3 - n) / 7); }

// One step up the hierarchy (aperture 7): the coarser hexagon containing a
// hexagon, and the centre child of that coarser hexagon back in the finer
// grid. Class III resolutions sit turned counter-clockwise from their parent,
// Class II resolutions clockwise.
struct Step {
  Axial parent;
  Axial centre_child;
};

Step step_up_ccw(const Axial& c) {
  const Axial up{round_div7(3 * c.i - c.j), round_div7(c.i + 2 * c.j)};
  return {up, {2 * up.i + up.j, 3 * up.j - up.i}};
}

Step step_up_cw(const Axial& c) {
  const Axial up{round_div7(2 * c.i + c.j), round_div7(3 * c.j - c.i)};
  return {up, {3 * up.i - up.j, up.i + 2 * up.j}};
}

// The digit of a hexagon's offset from the centre child: the IJK unit offsets
// (0,0,0), (0,0,1), (0,1,0), (0,1,1), (1,0,0), (1,0,1), (1,1,0) are digits
// 0..6, i, j and k being the digit's bits. In axial form, indexed by
// (di + 1) * 3 + (dj + 1); 7 marks what is not a unit offset.
constexpr std::array<std::uint8_t, 9> kOffsetDigit = {1, 3, 7, 5, 0, 2, 7, 4, 6};

std::uint8_t offset_digit(int di, int dj) {
  if (di < -1 || di > 1 || dj < -1 || dj > 1) return 7;
  return kOffsetDigit[(di + 1) * 3 + (dj + 1)];
}

// --- Digits and base cells ------------------------------------------------

// Digit directions turned by 60°: 1 (k) -> 5 (ik) -> 4 (i) -> 6 (ij) ->
// 2 (j) -> 3 (jk) -> 1 counter-clockwise; 0 (centre) and 7 stay.
constexpr std::array<std::uint8_t, 8> kTurnCcw = {0, 5, 3, 1, 6, 4, 2, 7};
constexpr std::array<std::uint8_t, 8> kTurnCw = {0, 3, 6, 2, 5, 1, 4, 7};
constexpr int kKAxisDigit = 1;

using Digits = std::array<std::uint8_t, kH3MaxResolution + 1>;  // [1..resolution] used

void turn_all(Digits& digits, int resolution, const std::array<std::uint8_t, 8>& turn) {
  for (int r = 1; r <= resolution; ++r) digits[r] = turn[digits[r]];
}

int leading_nonzero_digit(const Digits& digits, int resolution) {
  for (int r = 1; r <= resolution; ++r) {
    if (digits[r] != 0) return digits[r];
  }
  return 0;
}

// A pentagon has no k-axis subsequence: after each counter-clockwise turn a
// leading k digit is turned once more.
void turn_pentagon_ccw(Digits& digits, int resolution) {
  turn_all(digits, resolution, kTurnCcw);
  if (leading_nonzero_digit(digits, resolution) == kKAxisDigit) turn_all(digits, resolution, kTurnCcw);
}

const h3_tables::Pentagon* pentagon_of(int base_cell) {
  for (const h3_tables::Pentagon& pentagon : h3_tables::kPentagons) {
    if (pentagon.base_cell == base_cell) return &pentagon;
  }
  return nullptr;
}

std::optional<std::uint64_t> cell_of_face_point(const FacePoint& point, int resolution) {
  Axial hexagon = hexagon_containing(point.hex);

  // Climb from the finest resolution to the base cell, recording at each
  // step the offset of the hexagon from the centre child of its parent.
  Digits digits{};
  for (int r = resolution; r >= 1; --r) {
    const Step step = r % 2 == 1 ? step_up_ccw(hexagon) : step_up_cw(hexagon);
    digits[r] = offset_digit(hexagon.i - step.centre_child.i, hexagon.j - step.centre_child.j);
    hexagon = step.parent;
  }

  const Ijk ijk = normal_ijk(hexagon);
  if (ijk.i > kMaxFaceCoordinate || ijk.j > kMaxFaceCoordinate || ijk.k > kMaxFaceCoordinate) {
    return std::nullopt;
  }
  const h3_tables::BaseCellOrientation orientation =
      h3_tables::kBaseCellOfFaceIjk[point.face][ijk.i * 9 + ijk.j * 3 + ijk.k];
  const int base_cell = orientation.base_cell;

  // Turn the digits from the face's frame into the base cell's frame.
  if (const h3_tables::Pentagon* pentagon = pentagon_of(base_cell)) {
    if (leading_nonzero_digit(digits, resolution) == kKAxisDigit) {
      const bool cw_offset =
          pentagon->cw_offset_faces[0] == point.face || pentagon->cw_offset_faces[1] == point.face;
      turn_all(digits, resolution, cw_offset ? kTurnCw : kTurnCcw);
    }
    for (int n = 0; n < orientation.ccw_rotations; ++n) turn_pentagon_ccw(digits, resolution);
  } else {
    for (int n = 0; n < orientation.ccw_rotations; ++n) turn_all(digits, resolution, kTurnCcw);
  }

  std::uint64_t index = (std::uint64_t{kCellMode} << kModeShift) |
                        (static_cast<std::uint64_t>(resolution) << kResolutionShift) |
                        (static_cast<std::uint64_t>(base_cell) << kBaseCellShift);
  for (int r = 1; r <= kH3MaxResolution; ++r) {
    const std::uint64_t digit = r <= resolution ? digits[r] : kUnusedDigit;
    index |= digit << ((kH3MaxResolution - r) * kDigitBits);
  }
  return index;
}

// Messages of the H3 conversion. The inner texts are the conversion's own
// descriptions of the fault; the outer ones frame them for the user.
std::string resolution_message(int resolution) {
  const std::string text = std::to_string(resolution);
  return "Resolução H3 inválida (" + text + "): invalid resolution (got " + text + "): out of range";
}

std::string coordinates_message(double lat, double lng, double offending_rad, const char* reason) {
  return "Coordenadas inválidas (lat: " + format_number(lat) + ", lng: " + format_number(lng) +
         "): invalid latitude/longitude (got " + format_number(offending_rad) + "): " + reason;
}

}  // namespace

std::optional<std::uint64_t> h3_cell_from_radians(double lat_rad, double lng_rad, int resolution) noexcept {
  if (resolution < 0 || resolution > kH3MaxResolution) return std::nullopt;
  if (!std::isfinite(lat_rad) || !std::isfinite(lng_rad)) return std::nullopt;
  return cell_of_face_point(project_on_face(unit_vector(lat_rad, lng_rad), resolution), resolution);
}

Result<std::uint64_t> latlng_to_h3(double lat, double lng, std::uint8_t resolution) {
  if (resolution > kH3MaxResolution) return CoreError::validation(resolution_message(resolution));
  const double lat_rad = lat * kDegreesToRadians;
  const double lng_rad = lng * kDegreesToRadians;
  if (!std::isfinite(lat_rad)) {
    return CoreError::validation(coordinates_message(lat, lng, lat_rad, "infinite latitude"));
  }
  if (!std::isfinite(lng_rad)) {
    return CoreError::validation(coordinates_message(lat, lng, lng_rad, "infinite longitude"));
  }
  const std::optional<std::uint64_t> cell = h3_cell_from_radians(lat_rad, lng_rad, resolution);
  if (!cell) {
    // Unreachable for points on the sphere: the nearest face always holds the
    // base cell. Kept as an error rather than an invalid index.
    return CoreError::validation(coordinates_message(lat, lng, lat_rad, "no cell found for the point"));
  }
  return *cell;
}

}  // namespace vantora::geo
