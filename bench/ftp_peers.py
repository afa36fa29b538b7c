"""FtpTransport beside curl's FTP client, downloading the same file from the same
local FTP server (pyftpdlib, tests/servers/ftp_server.py).

Usage: python3 bench/ftp_peers.py BENCH_TRANSPORT [--size-mb 200] [--rounds 9]

BENCH_TRANSPORT is the bench_transport executable (build with
-DVANTORA_BUILD_BENCH=ON). Each round runs three clients one after the other:
FtpTransport (the file lands in the process's memory), curl writing to
/dev/null (bytes dropped), and curl writing a file under /dev/shm (bytes kept
in memory, as the transport keeps them). The report gives the median
throughput over whole-process wall time, the median CPU time, their ratios,
and the transport's peak resident memory against the file size (target at most
1.3 x; throughput target at least 0.9 x curl's).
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
    """Runs argv; returns (wall seconds, CPU seconds, peak RSS in bytes, stdout)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = proc.stdout.read()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {err.decode(errors='replace')}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, out.decode()


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_transport")
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    curl = shutil.which("curl")
    if curl is None:
        sys.exit("curl not found")
    shm = Path("/dev/shm") if Path("/dev/shm").is_dir() else Path(tempfile.gettempdir())

    size = args.size_mb * 1024 * 1024
    with tempfile.TemporaryDirectory(prefix="vantora_ftp_bench_") as root:
        with open(Path(root) / "large.bin", "wb") as f:
            for _ in range(args.size_mb):
                f.write(os.urandom(1 << 20))
        server = subprocess.Popen(
            [sys.executable, str(SERVER), root], stdin=subprocess.PIPE, stdout=subprocess.PIPE
        )
        kept = shm / f"vantora_ftp_bench_{os.getpid()}.bin"
        runs = {"FtpTransport": [], "curl > /dev/null": [], f"curl > {shm}": []}
        peak = 0
        try:
            url = f"ftp://127.0.0.1:{int(server.stdout.readline())}/large.bin"
            port = url.split(":")[2].split("/")[0]
            for _ in range(args.rounds):
                wall, cpu, rss, out = run_measured([args.bench_transport, "127.0.0.1", port, "/large.bin"])
                if f"bytes={size}" not in out:
                    sys.exit(f"bench_transport returned the wrong size: {out}")
                runs["FtpTransport"].append((wall, cpu))
                peak = max(peak, rss)
                wall, cpu, _, _ = run_measured([curl, "-s", "-S", "-o", "/dev/null", url])
                runs["curl > /dev/null"].append((wall, cpu))
                wall, cpu, _, _ = run_measured([curl, "-s", "-S", "-o", str(kept), url])
                if kept.stat().st_size != size:
                    sys.exit("curl saved the wrong size")
                kept.unlink()
                runs[f"curl > {shm}"].append((wall, cpu))
        finally:
            kept.unlink(missing_ok=True)
            server.stdin.close()
            server.wait(timeout=10)

    mb = size / 1e6
    summary = {}
    print(f"file: {size} bytes; {args.rounds} rounds; medians of whole-process wall and CPU time")
    for name, samples in runs.items():
        wall = statistics.median(w for w, _ in samples)
        cpu = statistics.median(c for _, c in samples)
        summary[name] = (mb / wall, cpu)
        print(f"  {name:24s} {mb / wall:8.1f} MB/s   CPU {cpu * 1000:7.1f} ms")
    ours_tp, ours_cpu = summary["FtpTransport"]
    for name in list(runs)[1:]:
        tp, cpu = summary[name]
        print(f"throughput FtpTransport / {name}: {ours_tp / tp:.3f} (target >= 0.9); "
              f"CPU FtpTransport / {name}: {ours_cpu / cpu:.3f}")
    print(f"FtpTransport peak RSS: {peak / 1e6:.1f} MB = {peak / size:.3f} x file size (target <= 1.3)")


if __name__ == "__main__":
    main()
