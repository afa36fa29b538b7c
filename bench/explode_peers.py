#!/usr/bin/env python3
"""Explode throughput side by side on the real .dbc files: ours and StormLib
(both from bench_dcl) and blast through pyreaddbc's file-based dbc2dbf, in MB/s
of output, CPU time, with the ratios.

    python3 bench/explode_peers.py --bench build/bench/bench_dcl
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
TARGET_OVER_STORMLIB = 1.5


def find_bench():
    found = sorted(glob.glob(os.path.join(ROOT, "build*", "bench", "bench_dcl")), key=os.path.getmtime)
    return found[-1] if found else None


def run_cpp(bench, min_time):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True,
    ).stdout
    rates = {}
    for row in json.loads(out)["benchmarks"]:
        _, who, name = row["name"].split("/", 2)
        rates[(who, name)] = row["bytes_per_second"] / 1e6
    return rates


def run_blast(path, min_time):
    import pyreaddbc

    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as tmp:
        target = os.path.join(tmp, "out.dbf")
        pyreaddbc.dbc2dbf(path, target)  # warm-up, and the output size
        size = os.path.getsize(target)
        runs, spent = 0, 0.0
        while spent < min_time or runs < 3:
            start = time.process_time()
            pyreaddbc.dbc2dbf(path, target)
            spent += time.process_time() - start
            runs += 1
    return size, size * runs / spent / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=find_bench(), help="path of the bench_dcl executable")
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds per measurement")
    args = parser.parse_args()
    if not args.bench or not os.path.exists(args.bench):
        sys.exit("bench_dcl not found: build it with -DVANTORA_BUILD_BENCH=ON and pass --bench")

    rates = run_cpp(args.bench, args.min_time)
    print(f"{'file':<14}{'out MB':>8}{'ours':>9}{'StormLib':>10}{'blast':>9}{'÷Storm':>8}{'÷blast':>8}")
    below = []
    for path in sorted(glob.glob(os.path.join(DATA, "*.dbc"))):
        name = os.path.basename(path)
        size, blast = run_blast(path, args.min_time)
        ours, storm = rates[("ours", name)], rates[("stormlib", name)]
        print(f"{name:<14}{size / 1e6:>8.2f}{ours:>9.0f}{storm:>10.0f}{blast:>9.0f}"
              f"{ours / storm:>8.2f}{ours / blast:>8.2f}")
        if ours / storm < TARGET_OVER_STORMLIB:
            below.append(name)
    print("MB/s of output, CPU time.", end=" ")
    if below:
        print(f"Below {TARGET_OVER_STORMLIB}x StormLib: {', '.join(below)}")
        return 1
    print(f"Every file at least {TARGET_OVER_STORMLIB}x StormLib.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
