#!/usr/bin/env python3
"""Snapshot write and read-back beside pyarrow's own Parquet write and read, in one run.

Runs bench_storage (one-million-row SIH snapshot through HiveParquetStore), loads the
very snapshot it wrote, then times pyarrow writing that table with the same writer
settings and reading it back. Prints MB/s of the data file both ways and the ratio
(ours / pyarrow; at least 0.8 is the target).

usage: bench/parquet_peers.py [path/to/bench_storage] [--repeat N]
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import pyarrow as pa
import pyarrow.parquet as pq


def run_ours(binary, snapshot_dir, repeat):
    out = subprocess.run(
        [binary, f"--snapshot_dir={snapshot_dir}", "--benchmark_format=json",
         f"--benchmark_repetitions={repeat}", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for row in json.loads(out)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            name = row["run_name"].split("/")[0]
            medians[name] = row["real_time"] / 1e3  # milliseconds -> seconds
    return medians["BM_WriteSnapshot"], medians["BM_ReadLatestSnapshot"]


def median_seconds(action, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", nargs="?",
                        default=os.path.join(here, "..", "build", "bench", "bench_storage"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vantora-peers-") as scratch:
        our_write, our_read = run_ours(args.binary, scratch, args.repeat)
        # Each repetition of the read benchmark stored the same table once.
        snapshot = sorted(glob.glob(os.path.join(scratch, "read", "datasus.sih", "uf=SP", "year=2024",
                                                 "snapshot=*", "data.parquet")))[0]
        size_mb = os.path.getsize(snapshot) / 1e6
        table = pq.read_table(snapshot)
        assert table.num_rows == 1_000_000, table.num_rows

        peer_file = os.path.join(scratch, "pyarrow.parquet")

        def peer_write():
            pq.write_table(table, peer_file, compression="none", data_page_size=1 << 20,
                           dictionary_pagesize_limit=1 << 20, row_group_size=1 << 20,
                           write_batch_size=1024, store_schema=True)

        def peer_read():
            read = pq.read_table(peer_file)
            assert read.num_rows == table.num_rows

        peer_write_s = median_seconds(peer_write, args.repeat)
        peer_read_s = median_seconds(peer_read, args.repeat)
        peer_mb = os.path.getsize(peer_file) / 1e6

    print(f"1,000,000-row SIH snapshot: ours {size_mb:.1f} MB, pyarrow {peer_mb:.1f} MB "
          f"(pyarrow {pa.__version__}, uncompressed both)")
    print(f"{'':8}{'ours MB/s':>12}{'pyarrow MB/s':>15}{'ratio':>8}")
    for label, ours, peer in (("write", our_write, peer_write_s), ("read", our_read, peer_read_s)):
        print(f"{label:8}{size_mb / ours:12.1f}{peer_mb / peer:15.1f}{peer / ours:8.2f}")
    print("ratio = pyarrow time / our time on the same table; target >= 0.8")


if __name__ == "__main__":
    sys.exit(main())
