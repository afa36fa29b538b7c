#!/usr/bin/env python3
"""DBF -> columnar throughput side by side on the real tables: our read_dbf (from
bench_dbf) and the path common tools use, dbfread into a pandas DataFrame, in MB/s
of DBF input (CPU time), with the ratio; then the memory one read takes beyond its
input, each measured in a fresh process.

    python3 bench/dbf_peers.py --bench build/bench/bench_dbf
    python3 bench/dbf_peers.py --explode-to DIR   # only write the DBF images (fuzz seeds)
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
FILES = ["RDAC2203", "DNAP2019"]
TARGET_MB_S = 300.0
TARGET_OVER_DBFREAD = 50.0
TARGET_MEMORY = 1.5


def find_bench():
    found = sorted(glob.glob(os.path.join(ROOT, "build*", "bench", "bench_dbf")), key=os.path.getmtime)
    return found[-1] if found else None


def explode(stem, directory):
    from pyreaddbc import dbc2dbf

    target = os.path.join(directory, stem + ".dbf")
    dbc2dbf(os.path.join(DATA, stem + ".dbc"), target)
    return target


def run_cpp(bench, pattern, min_time, env=None):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_filter={pattern}", f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True, env=env,
    ).stdout
    return {row["name"]: row for row in json.loads(out)["benchmarks"]}


def run_dbfread(path, min_time):
    import pandas as pd
    from dbfread import DBF

    size = os.path.getsize(path)
    runs, spent = 0, 0.0
    while spent < min_time or runs < 2:
        start = time.process_time()
        frame = pd.DataFrame(iter(DBF(path, encoding="cp1252")))
        spent += time.process_time() - start
        runs += 1
    return len(frame), size * runs / spent / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=find_bench(), help="path of the bench_dbf executable")
    parser.add_argument("--min-time", type=float, default=1.0, help="seconds per measurement")
    parser.add_argument("--explode-to", help="write the exploded real tables here and stop")
    args = parser.parse_args()

    if args.explode_to:
        os.makedirs(args.explode_to, exist_ok=True)
        for path in sorted(glob.glob(os.path.join(DATA, "*.dbc"))):
            print(explode(os.path.basename(path)[:-4], args.explode_to))
        return 0
    if not args.bench or not os.path.exists(args.bench):
        sys.exit("bench_dbf not found: build it (-DVANTORA_BUILD_BENCH=ON) or pass --bench")

    ours = run_cpp(args.bench, "read_dbf_speed", args.min_time)
    print(f"{'table':<14}{'MB':>8}{'ours MB/s':>12}{'dbfread MB/s':>14}{'ratio':>9}")
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for stem in FILES:
            path = explode(stem, tmp)
            mine = ours[f"read_dbf_speed/{stem}"]["bytes_per_second"] / 1e6
            rows, theirs = run_dbfread(path, args.min_time)
            ratio = mine / theirs
            print(f"{stem:<14}{os.path.getsize(path) / 1e6:>8.2f}{mine:>12.1f}{theirs:>14.2f}{ratio:>8.0f}x"
                  f"   ({rows} rows)")
            failed |= mine < TARGET_MB_S or ratio < TARGET_OVER_DBFREAD
    big = ours.get("read_dbf_speed/RDAC2203x32")
    if big:
        print(f"{'RDAC2203x32':<14}{big['input_mb']:>8.2f}{big['bytes_per_second'] / 1e6:>12.1f}")

    print("\nmemory of one read beyond its input, / input size (fresh process each)")
    print(f"{'table':<14}{'allocator':<11}{'output':>8}{'pool peak':>11}{'RSS peak':>10}")
    for stem in FILES + ["RDAC2203x32"]:
        for allocator in ("mimalloc", "jemalloc", "system"):
            env = dict(os.environ, ARROW_DEFAULT_MEMORY_POOL=allocator)
            row = run_cpp(args.bench, f"read_dbf_memory/{stem}/", 0, env)
            row = next(iter(row.values()))
            print(f"{stem:<14}{allocator:<11}{row['output_over_input']:>8.2f}{row['pool_peak_over_input']:>11.2f}"
                  f"{row.get('rss_peak_over_input', float('nan')):>10.2f}")
    print(f"\ntargets: >= {TARGET_MB_S:.0f} MB/s, >= {TARGET_OVER_DBFREAD:.0f}x dbfread, "
          f"memory <= {TARGET_MEMORY} x input")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
