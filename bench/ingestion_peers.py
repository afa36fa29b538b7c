"""End-to-end ingestion beside the path Python users follow today, from one local FTP server.

Ours:  vantora.Engine().fetch("datasus.sih", ...) -> Arrow batch (canonical schema).
Peer:  ftplib download -> pyreaddbc.dbc2dbf -> dbfread into a pandas DataFrame.

Run inside the private network namespace so the engine reaches the local server under the
DATASUS host name:
    bash scripts/in_datasus_netns.sh python3 bench/ingestion_peers.py [--repeat N]
Each measurement runs in a fresh process so peak memory (ru_maxrss) is its own.
"""
import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

FILE = "RDAC2203.dbc"
REMOTE = "dissemin/publicos/SIHSUS/200801_/Dados/" + FILE

OURS = """
import resource, sys, time, json
t0 = time.perf_counter()
import vantora
t1 = time.perf_counter()
engine = vantora.Engine()
t2 = time.perf_counter()
w = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)
t3 = time.perf_counter()
rows = w.num_rows
print(json.dumps({"import": t1 - t0, "engine": t2 - t1, "fetch": t3 - t2, "rows": rows,
                  "rss_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
"""

PEER = """
import ftplib, io, os, resource, tempfile, time, json
t0 = time.perf_counter()
import pandas as pd
from dbfread import DBF
from pyreaddbc import dbc2dbf
t1 = time.perf_counter()
buffer = io.BytesIO()
with ftplib.FTP("127.0.0.1") as ftp:
    ftp.login()
    ftp.retrbinary("RETR /%s", buffer.write)
t2 = time.perf_counter()
with tempfile.TemporaryDirectory() as scratch:
    dbc = os.path.join(scratch, "f.dbc"); dbf = os.path.join(scratch, "f.dbf")
    open(dbc, "wb").write(buffer.getvalue())
    dbc2dbf(dbc, dbf)
    t3 = time.perf_counter()
    frame = pd.DataFrame(iter(DBF(dbf, encoding="cp1252")))
t4 = time.perf_counter()
print(json.dumps({"import": t1 - t0, "download": t2 - t1, "explode": t3 - t2, "decode": t4 - t3,
                  "fetch": t4 - t1, "rows": len(frame),
                  "rss_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
""" % REMOTE


def run(code: str) -> dict:
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    from datasus_servers import FtpHost, inside_datasus_namespace

    if not inside_datasus_namespace():
        sys.exit("run inside scripts/in_datasus_netns.sh")
    server = FtpHost("127.0.0.1", Path(tempfile.mkdtemp()) / "datasus")
    server.publish(FILE)
    try:
        ours = [run(OURS) for _ in range(args.repeat)]
        peer = [run(PEER) for _ in range(args.repeat)]
    finally:
        server.close()

    best = lambda runs, key: min(r[key] for r in runs)
    print(f"file {FILE}: {ours[0]['rows']} rows (peer {peer[0]['rows']}), best of {args.repeat}")
    print(f"  vantora  fetch {best(ours, 'fetch') * 1000:8.1f} ms   import vantora {best(ours, 'import') * 1000:.1f} ms"
          f"   Engine() {best(ours, 'engine') * 1000:.1f} ms   peak RSS {min(r['rss_kib'] for r in ours) / 1024:.1f} MiB")
    print(f"  peer     fetch {best(peer, 'fetch') * 1000:8.1f} ms   (download {best(peer, 'download') * 1000:.1f},"
          f" explode {best(peer, 'explode') * 1000:.1f}, decode {best(peer, 'decode') * 1000:.1f})"
          f"   peak RSS {min(r['rss_kib'] for r in peer) / 1024:.1f} MiB")
    print(f"  speed-up {best(peer, 'fetch') / best(ours, 'fetch'):.1f}x end to end;"
          f" memory ratio {min(r['rss_kib'] for r in ours) / min(r['rss_kib'] for r in peer):.2f}")


if __name__ == "__main__":
    main()
