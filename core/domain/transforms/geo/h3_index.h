// H3 cell indexes of points on the sphere.
//
// The conversion is the H3 standard's: the point is placed on the nearest face
// of the icosahedron, projected gnomonically onto that face, snapped to the
// hexagon grid of the requested resolution, and the hexagon's address is then
// climbed resolution by resolution (aperture 7, alternating Class II and
// Class III orientations) up to one of the 122 base cells. Indexes are
// identical to those of every conforming H3 library.
//
// Index layout (64 bits, most significant first):
//   bit 63      reserved, 0
//   bits 59-62  mode, 1 for a cell
//   bits 56-58  reserved, 0
//   bits 52-55  resolution 0..15
//   bits 45-51  base cell 0..121
//   bits 0-44   fifteen 3-bit digits, resolution 1 first; digits below the
//               cell's resolution are 7
#pragma once

#include <cstdint>
#include <optional>

#include "core/domain/error.h"

namespace vantora::geo {

inline constexpr int kH3MaxResolution = 15;

// Degrees to radians, the factor every coordinate conversion of the engine uses.
inline constexpr double kDegreesToRadians = 0.017453292519943295;

// The cell containing the point (latitude and longitude in radians) at the
// resolution. Empty when the resolution is outside 0..15 or a coordinate is
// not finite. Latitudes beyond ±π/2 and longitudes beyond ±π are not refused:
// they are taken as the point they designate on the sphere.
std::optional<std::uint64_t> h3_cell_from_radians(double lat_rad, double lng_rad, int resolution) noexcept;

// The cell containing the point (degrees) at the resolution, or a validation
// error:
//   resolution above 15:  "Resolução H3 inválida ({resolution}): invalid resolution (got {resolution}): out of range"
//   latitude not finite:  "Coordenadas inválidas (lat: {lat}, lng: {lng}): invalid latitude/longitude (got {lat in radians}): infinite latitude"
//   longitude not finite: the same text with the longitude in radians and "infinite longitude"
// The resolution is checked first, then the latitude, then the longitude.
Result<std::uint64_t> latlng_to_h3(double lat, double lng, std::uint8_t resolution);

}  // namespace vantora::geo
