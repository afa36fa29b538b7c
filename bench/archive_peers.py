"""A year of a monthly DATASUS source for every federative unit (27 x 12 = 324 files) from a
local FTP server throttled to 200 KB/s per connection, as the real server throttles:

  ours, one request:    Engine(connections_per_host=N).fetch("datasus.sih", jurisdiction="all", year=2022)
                        for N in 1, 2, 4, 8 (downloads of one request overlap on N connections)
  ours, a loop:         one Engine.fetch per file, as a script written before requests over
                        places and months would do it; once with one engine, once with a new
                        engine per file (as each Dask partition is read)
  ours, on Dask:        vantora.dask.read_datasus(...).compute() on a LocalCluster of 2 worker
                        processes of 2 threads each (one file and one connection per partition), when
                        vantora.dask and distributed import; the cluster's start is not timed
  PySUS (peer):         its FTP client's download loop (pysus.api.ftp.client.FTP.download, files
                        written to disk, not decoded), when PySUS imports in the interpreter
                        given with --pysus-python; skipped otherwise

Each file is a copy of one small real SIH file (RDRR9504.dbc, 15.5 KB) under the name of
its month and unit. Every run starts a fresh server and a fresh process (nothing cached).
Run inside the private network namespace, where ftp.datasus.gov.br is 127.0.0.1:
    bash scripts/in_datasus_netns.sh python3 bench/archive_peers.py [--units 27] [--pysus-python PY]
Prints wall time, files read and aggregate bytes/s of each.
"""
import argparse
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
FILE = ROOT / "tests" / "data" / "RDRR9504.dbc"
DIRECTORY = "dissemin/publicos/SIHSUS/200801_/Dados/"
UNITS = ["AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI",
         "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"]
RATE = 200 * 1024

SERVER = """
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
import logging
logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
from timeit import default_timer as timer
class Data(ThrottledDTPHandler):
    # ThrottledDTPHandler pauses only once a connection has sent a whole second's worth
    # (200 KB), so a smaller file would never be slowed. This one paces from the first
    # byte: each 4 KB chunk waits until the bytes so far fit the rate.
    read_limit = int(sys.argv[2])
    write_limit = int(sys.argv[2])
    ac_out_buffer_size = 4096
    started = None
    sent = 0
    def _throttle_bandwidth(self, len_chunk, max_speed):
        now = timer()
        if self.started is None:
            self.started = now
        self.sent += len_chunk
        wait = self.started + self.sent / max_speed - now
        if wait <= 0:
            return
        def unsleep():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)
        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(wait, unsleep, _errback=self.handle_error)
class Control(FTPHandler):
    authorizer = authorizer
    dtp_handler = Data
    use_sendfile = False  # sendfile() would bypass the pacing
    # The DATASUS server answers SIZE in ASCII mode too (PySUS asks it so); pyftpdlib refuses.
    def ftp_SIZE(self, path):
        kept, self._current_type = self._current_type, "i"
        try:
            return super().ftp_SIZE(path)
        finally:
            self._current_type = kept
server = FTPServer(("127.0.0.1", 21), Control)
server.max_cons = 1024
print("ready", flush=True)
server.serve_forever(timeout=0.1)
"""

ONE_REQUEST = """
import json, sys, time, vantora
units, connections = sys.argv[1].split(","), int(sys.argv[2])
engine = vantora.Engine(connections_per_host=connections)
started = time.perf_counter()
w = engine.fetch("datasus.sih", jurisdiction=units, year=2022, strict=True)
print(json.dumps({"seconds": time.perf_counter() - started, "files": len(w.files),
                  "bytes": sum(f["bytes"] for f in w.files), "rows": w.num_rows}))
"""

LOOP = """
import json, sys, time, vantora
units, fresh = sys.argv[1].split(","), sys.argv[2] == "fresh"
engine = vantora.Engine()
started = time.perf_counter()
files = size = rows = 0
for uf in units:
    for month in range(1, 13):
        w = (vantora.Engine() if fresh else engine).fetch("datasus.sih", jurisdiction=uf, year=2022, month=month)
        files += 1
        size += w.files[0]["bytes"]
        rows += w.num_rows
print(json.dumps({"seconds": time.perf_counter() - started, "files": files, "bytes": size, "rows": rows}))
"""

DASK = """
import json, sys, time
from distributed import Client, LocalCluster
import vantora.dask
units, workers, threads, size = sys.argv[1].split(","), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True) as cluster, Client(cluster):
    started = time.perf_counter()
    frame = vantora.dask.read_datasus("datasus.sih", jurisdiction=units, year=2022)
    rows = len(frame)
    seconds = time.perf_counter() - started
print(json.dumps({"seconds": seconds, "files": frame.npartitions, "bytes": frame.npartitions * size, "rows": rows}))
"""

# PySUS 2 fetches through a catalogue service even with source="origin"; its FTP client's
# download loop (one ftplib session, one file after the other) is what reaches the server.
PYSUS = """
import asyncio, json, os, sys, tempfile, time, types
from pysus.api.ftp.client import FTP
units, directory = sys.argv[1].split(","), sys.argv[2]
folder = tempfile.mkdtemp()
async def main():
    client = FTP()
    await client.login()
    for uf in units:
        for month in range(1, 13):
            name = f"RD{uf}22{month:02}.dbc"
            await client.download(types.SimpleNamespace(path="/" + directory + name), os.path.join(folder, name))
    await client.close()
started = time.perf_counter()
asyncio.run(main())
seconds = time.perf_counter() - started
names = os.listdir(folder)
print(json.dumps({"seconds": seconds, "files": len(names),
                  "bytes": sum(os.path.getsize(os.path.join(folder, n)) for n in names), "rows": None}))
"""


def publish(root: Path, units: list[str]) -> None:
    folder = root / DIRECTORY
    folder.mkdir(parents=True)
    for uf in units:
        for month in range(1, 13):
            shutil.copyfile(FILE, folder / f"RD{uf}22{month:02}.dbc")


def measured(python: str, script: str, *arguments: str) -> dict:
    with tempfile.TemporaryDirectory(prefix="vantora_archive_bench_") as root:
        units = arguments[0].split(",")
        publish(Path(root), units)
        server = subprocess.Popen([sys.executable, "-c", SERVER, root, str(RATE)], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            assert server.stdout is not None and server.stdout.readline().strip() == b"ready"
            done = subprocess.run([python, "-c", script, *arguments], capture_output=True, text=True, timeout=3600)
        finally:
            server.terminate()
            server.wait()
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "failed")
    return json.loads(done.stdout.strip().splitlines()[-1])


def report(name: str, result: dict) -> None:
    rate = result["bytes"] / result["seconds"]
    print(f"{name:<34} {result['seconds']:8.1f} s  {result['files']:4} files  {rate / 1024:8.1f} KB/s", flush=True)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--units", type=int, default=len(UNITS), help="how many units (12 files each)")
    parser.add_argument("--pysus-python", help="an interpreter where `import pysus` works")
    parser.add_argument("--dask-only", action="store_true", help="only the Dask run")
    args = parser.parse_args()
    units = ",".join(UNITS[:args.units])
    print(f"{args.units * 12} files of {FILE.stat().st_size} bytes, {RATE // 1024} KB/s per connection")
    if not args.dask_only:
        for connections in (1, 2, 4, 8):
            report(f"vantora one request, {connections} conn.",
                   measured(sys.executable, ONE_REQUEST, units, str(connections)))
        report("vantora loop of single fetches", measured(sys.executable, LOOP, units, "shared"))
        # What each Dask partition pays: a new engine, so a new session and a new listing, per file.
        report("vantora loop, new Engine per file", measured(sys.executable, LOOP, units, "fresh"))
    try:
        import distributed  # noqa: F401
        import vantora.dask  # noqa: F401
    except ImportError:
        print("Dask: skipped (vantora.dask or distributed missing)")
    else:
        report("vantora on Dask, 2 workers x 2", measured(sys.executable, DASK, units, "2", "2",
                                                         str(FILE.stat().st_size)))
    if args.dask_only:
        return
    if args.pysus_python is None:
        print("PySUS: skipped (no --pysus-python)")
        return
    try:
        report("PySUS FTP client loop (download)", measured(args.pysus_python, PYSUS, units, DIRECTORY))
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        print(f"PySUS: failed ({error})")


if __name__ == "__main__":
    main()
