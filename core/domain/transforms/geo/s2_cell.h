// The engine's own cube-face cell identifiers ("S2 cell identifiers"): the six
// faces of the S2 cube with a plain linear packing, not interchangeable with
// the cell ids of S2 libraries (no Hilbert curve, no tangent or quadratic
// projection, no sentinel bit).
//
// Identifier layout (64 bits):
//   bits 61-63  0 when produced; ignored when read
//   bits 58-60  cube face 0..5
//   bits 52-57  level; the face is cut into 2^level x 2^level cells
//   bits 26-51  P index, the cell column along the face's first axis
//   bits 0-25   Q index, the cell row along the face's second axis
//
// Faces by dominant component of the unit vector (ties go to x, then y, then
// z; a zero component counts as positive), m being its absolute value:
//   0: x >= 0, P = y/m,  Q = z/m      3: x < 0, P = -y/m, Q = z/m
//   1: y >= 0, P = -x/m, Q = z/m      4: y < 0, P = x/m,  Q = z/m
//   2: z >= 0, P = -x/m, Q = -y/m     5: z < 0, P = -x/m, Q = y/m
#pragma once

#include <cstdint>
#include <optional>

#include "core/domain/error.h"

namespace vantora::geo {

inline constexpr std::uint8_t kS2DefaultLevel = 10;
inline constexpr std::uint8_t kS2MaxLevel = 30;
// The deepest level whose indexes fit the 26-bit P and Q fields.
inline constexpr std::uint8_t kS2MaxPackedLevel = 26;

struct S2CellCentre {
  double latitude;   // degrees
  double longitude;  // degrees
};

// The identifier of the cell containing the point (degrees) at the level
// (none: 10). Validation errors, the level checked before the coordinates:
//   level above 30:  "Nível de resolução S2 {level} excede o limite máximo permitido (30)"
//   level 27 to 30:  "Nível de resolução S2 {level} não suportado: os índices de 26 bits por eixo comportam no máximo o nível 26"
//   |lat| > 90, |lon| > 180, NaN or infinite:
//                    "Coordenadas geográficas fora do domínio esférico: lat={lat}, lon={lon}"
Result<std::uint64_t> latlng_to_s2(double lat, double lon, std::optional<std::uint8_t> level = std::nullopt);

// The same conversion under its second name.
Result<std::uint64_t> coord_to_s2_cell(double lat, double lon, std::optional<std::uint8_t> level = std::nullopt);

// The centre of the cell. Validation errors:
//   identifier 0:        "CellID S2 nulo inválido"
//   face field above 5:  "Face do cubo S2 inválida: {face}"
//   level field >= 31:   "Nível S2 inválido"
// P and Q are read as their 26-bit fields.
Result<S2CellCentre> s2_cell_to_coord(std::uint64_t cell_id);

}  // namespace vantora::geo
