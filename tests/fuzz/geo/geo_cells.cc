// Arbitrary coordinates, resolutions and identifiers through the H3 and
// S2-style conversions: none may crash, every H3 index is well formed, and an
// S2 identifier decodes to a point that encodes back to it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/domain/transforms/geo/h3_index.h"
#include "core/domain/transforms/geo/s2_cell.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The twelve base cells the check below treats as pentagons.
constexpr int kPentagonBaseCells[] = {4, 14, 24, 38, 49, 58, 63, 72, 83, 97, 107, 117};

// Checks the H3 bit layout. Bit 63 is zero, the 4-bit mode at bit 59 is 1, and the 3 bits at 56
// are zero. The 4-bit resolution sits at 52 and the 7-bit base cell at 45 must be below 122. Below
// that come fifteen 3-bit digits.
void check_h3_index(std::uint64_t index, int resolution) {
  check(index >> 63 == 0);
  check((index >> 59 & 0xf) == 1);
  check((index >> 56 & 0x7) == 0);
  check(static_cast<int>(index >> 52 & 0xf) == resolution);
  const int base_cell = static_cast<int>(index >> 45 & 0x7f);
  check(base_cell < 122);
  int leading = 0;
  for (int r = 1; r <= 15; ++r) {
    // Digit r sits at shift (15 - r) * 3: r = 1 reads bits 42–44, r = 15 bits 0–2. Digits up to
    // the resolution must be 0–6 and the rest 7.
    const int digit = static_cast<int>(index >> ((15 - r) * 3) & 0x7);
    check(r <= resolution ? digit <= 6 : digit == 7);
    // Zero digits leave leading at 0, so it ends as the first nonzero digit within the resolution.
    if (leading == 0 && r <= resolution) leading = digit;
  }
  // Pentagons have no cells in the k direction (digit 1) below their centre.
  for (const int pentagon : kPentagonBaseCells) {
    if (pentagon == base_cell) check(leading != 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Needs two doubles (16 bytes) plus the resolution and level bytes.
  if (size < 2 * sizeof(double) + 2) return 0;
  double lat;
  double lng;
  std::memcpy(&lat, data, sizeof lat);
  std::memcpy(&lng, data + sizeof lat, sizeof lng);
  const std::uint8_t resolution = data[16];
  const std::uint8_t level = data[17];

  const auto h3 = vantora::geo::latlng_to_h3(lat, lng, resolution);
  // Finiteness is judged after scaling to radians, so NaN, infinities and degrees that overflow on
  // scaling all count as non-finite.
  const bool finite = std::isfinite(lat * vantora::geo::kDegreesToRadians) &&
                      std::isfinite(lng * vantora::geo::kDegreesToRadians);
  check(h3.ok() == (resolution <= 15 && finite));
  if (h3.ok()) check_h3_index(*h3, resolution);

  const auto s2 = vantora::geo::latlng_to_s2(lat, lng, level);
  // NaN fails both range comparisons, so it is rejected along with levels above 26.
  check(s2.ok() == (level <= 26 && std::fabs(lat) <= 90 && std::fabs(lng) <= 180));
  if (s2.ok()) {
    const auto centre = vantora::geo::s2_cell_to_coord(*s2);
    // Only identifier 0 may fail to decode back to a point.
    check(centre.ok() || *s2 == 0);
    if (centre.ok()) {
      const auto again = vantora::geo::latlng_to_s2(centre->latitude, centre->longitude, level);
      check(again.ok() && *again == *s2);
    }
  }

  // Bytes 18 to 25 supply a raw identifier; any that decodes must land in valid latitude and
  // longitude ranges.
  if (size >= 26) {
    std::uint64_t id;
    std::memcpy(&id, data + 18, sizeof id);
    const auto centre = vantora::geo::s2_cell_to_coord(id);
    if (centre.ok()) check(std::fabs(centre->latitude) <= 90 && std::fabs(centre->longitude) <= 180);
  }
  return 0;
}
