/*
 * Converts a point in degrees into a 64-bit cube-face cell identifier and converts an identifier
 * back into the centre of its cell. The forward path works in four steps. It checks the level,
 * then the coordinates. It turns the point into a unit vector and lets face_coordinates pick the
 * face and the P and Q coordinates in [-1, 1]. Then axis_index turns P and Q into cell indexes,
 * and the result is packed with the shift constants. The reverse path reads the same fields with
 * the same shifts and masks, takes the middle of the indexed cell and rebuilds a point on the cube
 * from a per-face table. Both directions depend on these constants matching the header's layout.
 */
#include "core/domain/transforms/geo/s2_cell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/domain/transforms/geo/number_text_private.h"

namespace vantora::geo {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

// kPShift equals the 26-bit width of the Q field, so P sits directly above Q, and the level starts
// just above P (26 + 26 = 52).
constexpr int kFaceShift = 58;
constexpr int kLevelShift = 52;
constexpr int kPShift = 26;
constexpr std::uint64_t kFaceMask = 0x7;
constexpr std::uint64_t kLevelMask = 0x3f;
// Twenty-six one bits, used both to read the P field after shifting and to read the Q field
// directly.
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << 26) - 1;

std::string level_too_high_message(int level) {
  return "Nível de resolução S2 " + std::to_string(level) + " excede o limite máximo permitido (" +
         std::to_string(kS2MaxLevel) + ")";
}

std::string level_unpackable_message(int level) {
  return "Nível de resolução S2 " + std::to_string(level) +
         " não suportado: os índices de 26 bits por eixo comportam no máximo o nível " +
         std::to_string(kS2MaxPackedLevel);
}

std::string domain_message(double lat, double lon) {
  return "Coordenadas geográficas fora do domínio esférico: lat=" + format_number(lat) +
         ", lon=" + format_number(lon);
}

struct FaceCoordinates {
  std::uint64_t face;
  double p;
  double q;
};

// The face of a unit vector (the dominant component; ties go to x, then y)
// and the vector's P and Q on it.
FaceCoordinates face_coordinates(double x, double y, double z) {
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  const double az = std::fabs(z);
  // Dividing by the dominant magnitude puts P and Q in [-1, 1]; for a unit vector that magnitude
  // is at least 1/sqrt(3), so it is never zero. For example, lat 0, lon 0 gives (1, 0, 0): face 0
  // with P = Q = 0.
  if (ax >= ay && ax >= az) {
    return x >= 0 ? FaceCoordinates{0, y / ax, z / ax} : FaceCoordinates{3, -y / ax, z / ax};
  }
  if (ay >= ax && ay >= az) {
    return y >= 0 ? FaceCoordinates{1, -x / ay, z / ay} : FaceCoordinates{4, x / ay, z / ay};
  }
  return z >= 0 ? FaceCoordinates{2, -x / az, -y / az} : FaceCoordinates{5, -x / az, y / az};
}

// A face coordinate in [-1, 1] to its cell index among 2^level.
std::uint64_t axis_index(double value, double cells) {
  // Maps [-1, 1] onto [0, 1]. The min keeps value 1.0 inside the grid: at level 10, s * cells =
  // 1024 becomes index 1023 rather than spilling into the next field. Value 0 gives index 512.
  const double s = std::clamp((value + 1.0) * 0.5, 0.0, 1.0);
  return static_cast<std::uint64_t>(std::min(s * cells, cells - 1.0));
}

}  // namespace

Result<std::uint64_t> latlng_to_s2(double lat, double lon, std::optional<std::uint8_t> level) {
  // The level is a uint8_t, so depth is never negative; level 0 gives one cell per face.
  const int depth = level.value_or(kS2DefaultLevel);
  // The upper bound is tested first, so level 40 gets the first message and levels 27 to 30 get
  // the second.
  if (depth > kS2MaxLevel) return CoreError::validation(level_too_high_message(depth));
  if (depth > kS2MaxPackedLevel) return CoreError::validation(level_unpackable_message(depth));
  // Written so that NaN fails too.
  if (!(std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0)) {
    return CoreError::validation(domain_message(lat, lon));
  }

  const double phi = lat * kDegreesToRadians;
  const double lambda = lon * kDegreesToRadians;
  const double x = std::cos(phi) * std::cos(lambda);
  const double y = std::cos(phi) * std::sin(lambda);
  const double z = std::sin(phi);
  const FaceCoordinates on_face = face_coordinates(x, y, z);
  const double cells = std::ldexp(1.0, depth);
  // At depth 26 or less each index is below 2^26, and the face is at most 5, so bits 61-63 stay
  // zero. For example, lat 0, lon 0 at level 10 packs face 0, level 10, P 512 and Q 512.
  return (on_face.face << kFaceShift) | (static_cast<std::uint64_t>(depth) << kLevelShift) |
         (axis_index(on_face.p, cells) << kPShift) | axis_index(on_face.q, cells);
}

Result<std::uint64_t> coord_to_s2_cell(double lat, double lon, std::optional<std::uint8_t> level) {
  return latlng_to_s2(lat, lon, level);
}

Result<S2CellCentre> s2_cell_to_coord(std::uint64_t cell_id) {
  if (cell_id == 0) return CoreError::validation("CellID S2 nulo inválido");
  // Shifting leaves six bits, and the mask keeps three of them, which is how bits 61-63 are
  // ignored.
  const std::uint64_t face = (cell_id >> kFaceShift) & kFaceMask;
  if (face > 5) return CoreError::validation("Face do cubo S2 inválida: " + std::to_string(face));
  const std::uint64_t level = (cell_id >> kLevelShift) & kLevelMask;
  // The level field holds up to 63, and only values up to 30 pass; levels 27 to 30 still read P
  // and Q through the 26-bit masks.
  if (level > kS2MaxLevel) return CoreError::validation("Nível S2 inválido");

  const double cells = std::ldexp(1.0, static_cast<int>(level));
  // Adding 0.5 takes the middle of the cell. For example, index 512 at level 10 gives 512.5 / 1024
  // * 2 - 1 = 0.0009765625.
  const double p = (static_cast<double>((cell_id >> kPShift) & kIndexMask) + 0.5) / cells * 2.0 - 1.0;
  const double q = (static_cast<double>(cell_id & kIndexMask) + 0.5) / cells * 2.0 - 1.0;

  // Each entry inverts face_coordinates for its face, giving a point on the cube surface whose
  // dominant coordinate is ±1. For instance, face 3 has x = -1 and y = -P, because the forward
  // path set P = -y/|x|.
  const std::array<double, 3> by_face[6] = {
      {1.0, p, q}, {-p, 1.0, q}, {-p, -q, 1.0}, {-1.0, -p, q}, {p, -1.0, q}, {-p, q, -1.0},
  };
  const auto [x, y, z] = by_face[face];
  // The length is at least 1, so the division is defined; atan2 needs no normalising, but asin
  // does.
  const double length = std::sqrt(x * x + y * y + z * z);
  return S2CellCentre{std::asin(z / length) * kRadiansToDegrees, std::atan2(y, x) * kRadiansToDegrees};
}

}  // namespace vantora::geo
