"""Writes points and the cells the `h3` package gives them at every resolution.

The C++ H3 tests read the file and demand identical indexes. Besides uniform
random points over the sphere it holds the places where a conversion is most
likely to go wrong: the poles, the antimeridian, the neighbourhoods of the
twelve pentagons, points on the edges of base cells and of finer cells, the
edges of the icosahedron's faces, and finite coordinates outside the usual
ranges.

File layout (little endian): uint64 point count, then per point: latitude and
longitude in degrees (float64 each) and the 16 cells of resolutions 0..15
(uint64 each).
"""

import argparse
import math

import h3
import numpy as np

RESOLUTIONS = range(16)


def to_xyz(lat, lng):
    phi, lam = math.radians(lat), math.radians(lng)
    return (math.cos(phi) * math.cos(lam), math.cos(phi) * math.sin(lam), math.sin(phi))


def to_latlng(v):
    x, y, z = v
    n = math.sqrt(x * x + y * y + z * z)
    return (math.degrees(math.asin(max(-1.0, min(1.0, z / n)))), math.degrees(math.atan2(y, x)))


def along_arc(a, b, steps):
    """Points on the great circle from a to b (lat/lng pairs), ends included."""
    va, vb = to_xyz(*a), to_xyz(*b)
    return [to_latlng(tuple(va[c] * (1 - t / steps) + vb[c] * (t / steps) for c in range(3)))
            for t in range(steps + 1)]


def poles(rng):
    pts = []
    for lng in list(np.arange(-180.0, 180.1, 7.5)) + list(rng.uniform(-180, 180, 40)):
        for lat in (90.0, -90.0, 89.999999, -89.999999, 89.9999999999, -89.9999999999):
            pts.append((lat, float(lng)))
    return pts


def antimeridian(rng):
    pts = []
    lngs = (180.0, -180.0, 179.9999999, -179.9999999, 179.999999999999, -179.999999999999)
    for lat in list(np.arange(-89.5, 90.0, 0.5)) + list(rng.uniform(-90, 90, 100)):
        pts.extend((float(lat), lng) for lng in lngs)
    return pts


def pentagon_neighbourhoods(rng):
    pts = []
    for res in RESOLUTIONS:
        for cell in h3.get_pentagons(res):
            lat, lng = h3.cell_to_latlng(cell)
            pts.append((lat, lng))
            for scale in (1e-1, 1e-3, 1e-5, 1e-7, 1e-9):
                for angle in np.linspace(0, 2 * math.pi, 12, endpoint=False):
                    pts.append((lat + scale * math.sin(angle), lng + scale * math.cos(angle)))
            if res in (0, 1, 2, 5, 9, 12, 15):
                boundary = h3.cell_to_boundary(cell)
                pts.extend(boundary)
                for a, b in zip(boundary, boundary[1:] + boundary[:1]):
                    pts.extend(along_arc(a, b, 8))
    return pts


def cell_edges(rng):
    """Vertices of cells and points along their edges: base cells entirely,
    a sample of finer cells at every resolution."""
    cells = list(h3.get_res0_cells())
    for res in range(1, 16):
        for _ in range(60):
            cells.append(h3.latlng_to_cell(float(np.degrees(np.arcsin(rng.uniform(-1, 1)))),
                                           float(rng.uniform(-180, 180)), res))
    pts = []
    for cell in cells:
        boundary = h3.cell_to_boundary(cell)
        steps = 24 if h3.get_resolution(cell) == 0 else 6
        for a, b in zip(boundary, boundary[1:] + boundary[:1]):
            pts.extend(along_arc(a, b, steps))
    return pts


def face_edges():
    """Great-circle arcs between neighbouring icosahedron vertices (the
    pentagon centres at resolution 0): where the nearest face changes."""
    vertices = [h3.cell_to_latlng(c) for c in h3.get_pentagons(0)]
    pts = []
    for i, a in enumerate(vertices):
        for b in vertices[i + 1:]:
            va, vb = to_xyz(*a), to_xyz(*b)
            if sum(p * q for p, q in zip(va, vb)) > 0.4:  # neighbours are 63.4° apart
                pts.extend(along_arc(a, b, 64))
    return pts


def out_of_range():
    lats = (100.0, -100.0, 180.0, 270.0, -450.0, 1000.5, 1e6, -1e9)
    lngs = (200.0, -200.0, 360.0, 540.0, -720.5, 1e7, 0.0)
    return [(a, b) for a in lats for b in lngs] + [(0.0, b) for b in lngs]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--random", type=int, default=200_000, help="uniform random points")
    parser.add_argument("--seed", type=int, default=20260507)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    rng = np.random.default_rng(args.seed)
    pts = poles(rng) + antimeridian(rng) + pentagon_neighbourhoods(rng) + cell_edges(rng)
    pts += face_edges() + out_of_range()
    lat = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, args.random)))
    lng = rng.uniform(-180.0, 180.0, args.random)
    pts += list(zip(lat.tolist(), lng.tolist()))

    record = np.dtype([("lat", "<f8"), ("lng", "<f8"), ("cells", "<u8", (16,))])
    to_cell = h3.api.basic_int.latlng_to_cell
    table = np.array([(a, b, [to_cell(a, b, res) for res in RESOLUTIONS]) for a, b in pts], dtype=record)
    with open(args.out, "wb") as out:
        out.write(np.uint64(len(pts)).tobytes())
        out.write(table.tobytes())


if __name__ == "__main__":
    main()
