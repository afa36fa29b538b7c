#!/usr/bin/env python3
"""H3 point-to-cell throughput side by side: ours (bench_geo, C++) and the h3
package (Python calls into the reference C library) on the same points, in
points per second of CPU time on one core, with the ratio.

    python3 bench/h3_peers.py --bench build/bench/bench_geo
"""

import argparse
import glob
import json
import math
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET_POINTS_PER_SECOND = 3e6
RESOLUTIONS = (0, 5, 9, 15)


def find_bench():
    found = sorted(glob.glob(os.path.join(ROOT, "build*", "bench", "bench_geo")), key=os.path.getmtime)
    return found[-1] if found else None


def sphere_points(count=1 << 16):
    """The R2 low-discrepancy set that bench_geo uses."""
    g = 1.32471795724474602596
    a1, a2 = 1.0 / g, 1.0 / (g * g)
    points = []
    for n in range(count):
        u = math.fmod(0.5 + a1 * n, 1.0)
        v = math.fmod(0.5 + a2 * n, 1.0)
        points.append((math.asin(2.0 * u - 1.0) * 57.29577951308232, 360.0 * v - 180.0))
    return points


def run_ours(bench, min_time):
    out = subprocess.run(
        [bench, "--benchmark_format=json", "--benchmark_filter=BM_LatLngToH3",
         f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True,
    ).stdout
    return {int(row["name"].split("/")[1]): row["items_per_second"] for row in json.loads(out)["benchmarks"]}


def run_h3(points, resolution, min_time):
    import h3

    to_cell = h3.api.basic_int.latlng_to_cell
    runs, spent = 0, 0.0
    while spent < min_time or runs < 2:
        start = time.process_time()
        for lat, lng in points:
            to_cell(lat, lng, resolution)
        spent += time.process_time() - start
        runs += 1
    return len(points) * runs / spent


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=find_bench(), help="path of the bench_geo executable")
    parser.add_argument("--min-time", type=float, default=1.0, help="seconds per measurement")
    args = parser.parse_args()
    if not args.bench or not os.path.exists(args.bench):
        sys.exit("bench_geo not found: build it with -DVANTORA_BUILD_BENCH=ON and pass --bench")

    import h3

    ours = run_ours(args.bench, args.min_time)
    points = sphere_points()
    print(f"{'resolution':<12}{'ours':>12}{'h3 ' + h3.__version__:>12}{'ratio':>8}")
    for res in RESOLUTIONS:
        peer = run_h3(points, res, args.min_time)
        print(f"{res:<12}{ours[res] / 1e6:>11.2f}M{peer / 1e6:>11.2f}M{ours[res] / peer:>8.2f}")
    print(f"Points per second of CPU time on one core, {len(points)} points.", end=" ")
    if ours[9] < TARGET_POINTS_PER_SECOND:
        print(f"Resolution 9 below the target of {TARGET_POINTS_PER_SECOND / 1e6:.0f}M points/s.")
        return 1
    print(f"Resolution 9 meets the target of {TARGET_POINTS_PER_SECOND / 1e6:.0f}M points/s.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
