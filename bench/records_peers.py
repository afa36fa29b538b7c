#!/usr/bin/env python3
"""Whole records side by side: Engine.fetch(columns="all") on a real SIH file served by the
FTP stand-in (download, explode, every field decoded and typed, canonical columns
mapped), beside the common Python routes to every field of the same file: pyreaddbc
(explode) + dbfread into pandas, and pyreaddbc + dbfread records alone. MB/s of DBF in
wall time and the peak resident memory of each path, each path in a fresh process.
Then a state-sized month, RDAC2203's records 32 times over (as bench_sources builds it;
there is no .dbc of it): ours from records_all/RDAC2203x32 of bench_sources (CPU time,
after the explode), dbfread into pandas on the same DBF.
Run inside the private network namespace of the tests:

    PYTHONPATH=build/python bash scripts/in_datasus_netns.sh python3 bench/records_peers.py \
        --bench build/bench/bench_sources
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = ["RDAC2203"]

# One path, in a fresh process: prints {"seconds": ..., "peak_mb": ..., "dbf_mb": ..., "rows": ...}.
PATH_SCRIPT = r'''
import json, os, resource, sys, tempfile, time
sys.path.insert(0, os.path.join(sys.argv[1], "tests", "python"))
from pathlib import Path
from datasus_servers import DATA
route, stem, runs = sys.argv[2], sys.argv[3], int(sys.argv[4])
scratch = Path(tempfile.mkdtemp())
from pyreaddbc import dbc2dbf
dbf = scratch / (stem + ".dbf")
dbc2dbf(str(DATA / (stem + ".dbc")), str(dbf))
if route == "vantora":
    import vantora
    from datasus_servers import FtpHost
    primary = FtpHost("127.0.0.1", scratch / "primary")
    secondary = FtpHost("127.0.0.2", scratch / "secondary")
    primary.publish(stem + ".dbc")
    engine = vantora.Engine()
    def run():
        return engine.fetch("datasus.sih", jurisdiction=stem[2:4], year=2000 + int(stem[4:6]),
                            month=int(stem[6:8]), columns="all").num_rows
else:
    from dbfread import DBF
    import pandas as pd
    def run():
        dbc2dbf(str(DATA / (stem + ".dbc")), str(dbf))
        records = list(DBF(str(dbf), encoding="cp850"))
        if route == "dbfread_pandas":
            return len(pd.DataFrame(records))
        return len(records)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
rows = run()  # warm-up; its peak counts too
start = time.perf_counter()
for _ in range(runs):
    run()
seconds = (time.perf_counter() - start) / runs
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps({"seconds": seconds, "peak_mb": peak / 1024, "dbf_mb": dbf.stat().st_size / 1e6, "rows": rows}))
os._exit(0)
'''

ROUTES = [("vantora", "vantora columns=all"), ("dbfread_pandas", "pyreaddbc+dbfread->pandas"),
          ("dbfread", "pyreaddbc+dbfread")]


# The state-sized DBF, read by dbfread into pandas once: prints the same figures.
SCALED_SCRIPT = r'''
import json, resource, struct, sys, tempfile, time
from pathlib import Path
import pandas as pd
from dbfread import DBF
from pyreaddbc import dbc2dbf
scratch = Path(tempfile.mkdtemp())
small = scratch / "small.dbf"
dbc2dbf(sys.argv[1], str(small))
image = small.read_bytes()
count, header, width = struct.unpack_from("<IHH", image, 4)
body = image[header:header + count * width]
scaled = scratch / "scaled.dbf"
scaled.write_bytes(image[:4] + struct.pack("<I", count * 32) + image[8:header] + body * 32)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
rows = len(pd.DataFrame(list(DBF(str(scaled), encoding="cp850"))))
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps({"seconds": seconds, "peak_mb": peak / 1024, "dbf_mb": scaled.stat().st_size / 1e6, "rows": rows}))
'''


def scaled_figures(bench):
    peer = json.loads(subprocess.run([sys.executable, "-c", SCALED_SCRIPT,
                                      os.path.join(ROOT, "tests", "data", "RDAC2203.dbc")],
                                     check=True, capture_output=True, text=True).stdout.strip())
    ours = None
    if bench:
        out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_filter=records_all/RDAC2203x32"],
                             check=True, capture_output=True, text=True).stdout
        ours = json.loads(out)["benchmarks"][0]["dbf_MBps"]
    return ours, peer


def measure(route, stem, runs):
    out = subprocess.run([sys.executable, "-c", PATH_SCRIPT, ROOT, route, stem, str(runs)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bench", default=None, help="build/bench/bench_sources, for the state-sized figure")
    args = parser.parse_args()
    print(f"{'file':<10}{'path':<28}{'rows':>8}{'MB/s':>9}{'peak MB':>10}{'x ours':>8}")
    for stem in FILES:
        results = {route: measure(route, stem, args.runs) for route, _ in ROUTES}
        ours = results["vantora"]["seconds"]
        for route, label in ROUTES:
            r = results[route]
            print(f"{stem:<10}{label:<28}{r['rows']:>8}{r['dbf_mb'] / r['seconds']:>9.1f}{r['peak_mb']:>10.1f}"
                  f"{r['seconds'] / ours:>8.1f}")
    ours_mbps, peer = scaled_figures(args.bench)
    peer_mbps = peer["dbf_mb"] / peer["seconds"]
    ours_text = f"{ours_mbps:.1f}" if ours_mbps else "-"
    print(f"RDAC2203x32 ({peer['dbf_mb']:.0f} MB, {peer['rows']} rows): ours columns=all {ours_text} MB/s (CPU, "
          f"after the explode); dbfread->pandas {peer_mbps:.1f} MB/s, peak {peer['peak_mb']:.0f} MB")


if __name__ == "__main__":
    main()
