"""FtpTransport beside curl's FTP client, downloading the same file from the same
local FTP server (pyftpdlib, tests/servers/ftp_server.py).

Usage: python3 bench/ftp_peers.py BENCH_TRANSPORT [--size-mb 200] [--rounds 5]

BENCH_TRANSPORT is the bench_transport executable (build with
-DVANTORA_BUILD_BENCH=ON). Rounds alternate between the two clients; the report
gives median throughput of each, their ratio, and the peak resident memory of
the transport's process against the file size (the whole file is held in memory,
so the target is at most 1.3 x the file size).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SERVER = Path(__file__).resolve().parent.parent / "tests" / "servers" / "ftp_server.py"


def run_measured(argv):
    """Runs argv; returns (seconds, peak RSS in bytes, stdout)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = proc.stdout.read()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed: {err.decode(errors='replace')}")
    return seconds, usage.ru_maxrss * 1024, out.decode()


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_transport")
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    curl = shutil.which("curl")
    if curl is None:
        sys.exit("curl not found")

    with tempfile.TemporaryDirectory(prefix="vantora_ftp_bench_") as root:
        size = args.size_mb * 1024 * 1024
        with open(Path(root) / "large.bin", "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(args.size_mb):
                f.write(block)
        server = subprocess.Popen(
            [sys.executable, str(SERVER), root], stdin=subprocess.PIPE, stdout=subprocess.PIPE
        )
        try:
            port = int(server.stdout.readline())
            ours, theirs, ours_rss = [], [], []
            for _ in range(args.rounds):
                seconds, rss, out = run_measured([args.bench_transport, "127.0.0.1", str(port), "/large.bin"])
                if f"bytes={size}" not in out:
                    sys.exit(f"bench_transport returned the wrong size: {out}")
                ours.append(seconds)
                ours_rss.append(rss)
                seconds, _, _ = run_measured(
                    [curl, "-s", "-S", "-o", "/dev/null", f"ftp://127.0.0.1:{port}/large.bin"]
                )
                theirs.append(seconds)
        finally:
            server.stdin.close()
            server.wait(timeout=10)

    mb = size / 1e6
    ours_tp = mb / statistics.median(ours)
    curl_tp = mb / statistics.median(theirs)
    peak = max(ours_rss)
    print(f"file: {size} bytes, {args.rounds} rounds each (median of whole-process wall time)")
    print(f"FtpTransport: {ours_tp:8.1f} MB/s   peak RSS {peak / 1e6:7.1f} MB = {peak / size:.3f} x file size")
    print(f"curl        : {curl_tp:8.1f} MB/s   (writes to /dev/null)")
    print(f"throughput ratio FtpTransport / curl = {ours_tp / curl_tp:.3f} (target >= 0.9)")
    print(f"peak memory ratio = {peak / size:.3f} (target <= 1.3)")


if __name__ == "__main__":
    main()
