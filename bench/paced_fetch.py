"""How long a fetch goes on after the last byte has arrived, over an FTP host paced at
200 KB/s per connection as the DATASUS server is:

  download only          ftplib RETR into memory: the time the bytes take (size / rate)
  vantora fetch          Engine.fetch: the table explodes and decodes as it downloads
  download, then decode  the bytes downloaded first (ftplib), then vantora.read_dbc on them
  listing                Engine.list_files over a directory of 324 monthly files (27 units x 12)

The file is a SIA-PA table of a few MB of .dbc (PAAP0607's records repeated, compressed by
StormLib; --table-mb sets its records' size). The share of the whole spent after the last
byte is (fetch - download) / fetch for the streamed fetch and decode / (download + decode)
for the other. The pacing server is bench/archive_peers.py's. Run in the private network
namespace:
    nice bash scripts/in_datasus_netns.sh python3 bench/paced_fetch.py [--table-mb 45] [--repeat 3]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(ROOT / "bench"))

from archive_peers import RATE, SERVER, UNITS, publish  # noqa: E402
from big_dbc import write_big_dbc  # noqa: E402

SIA = "dissemin/publicos/SIASUS/200801_/Dados/"
NAME = "PAAP2001.dbc"
REQUEST = 'dict(jurisdiction="AP", year=2020, month=1, extra_filters={"group": "PA"})'
AIM = 0.05

DOWNLOAD = """
import ftplib, io, json, time
started = time.perf_counter()
buffer = io.BytesIO()
with ftplib.FTP("127.0.0.1") as ftp:
    ftp.login()
    ftp.retrbinary("RETR /%s", buffer.write)
print(json.dumps({"download": time.perf_counter() - started, "bytes": len(buffer.getvalue())}))
""" % (SIA + NAME)

STREAMED = """
import json, time
import vantora
engine = vantora.Engine()
started = time.perf_counter()
w = engine.fetch("datasus.siasus", **%s)
print(json.dumps({"fetch": time.perf_counter() - started, "rows": w.num_rows}))
""" % REQUEST

LISTING = """
import json, time
import vantora
engine = vantora.Engine()
started = time.perf_counter()
listed = engine.list_files("datasus.sih", jurisdiction="all", year=2022)
print(json.dumps({"list": time.perf_counter() - started, "files": listed.num_rows}))
"""

AFTERWARDS = """
import ftplib, json, os, tempfile, time
import vantora
started = time.perf_counter()
with tempfile.TemporaryDirectory() as scratch:
    path = os.path.join(scratch, "%s")
    with open(path, "wb") as out, ftplib.FTP("127.0.0.1") as ftp:
        ftp.login()
        ftp.retrbinary("RETR /%s", out.write)
    downloaded = time.perf_counter()
    w = vantora.read_dbc(path, "datasus.siasus")
    done = time.perf_counter()
print(json.dumps({"download": downloaded - started, "decode": done - downloaded, "rows": w.num_rows}))
""" % (NAME, SIA + NAME)


def run(code: str) -> dict:
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, timeout=3600)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip())
    return json.loads(done.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--table-mb", type=int, default=45, help="size of the DBF records in MB")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    from datasus_servers import inside_datasus_namespace

    if not inside_datasus_namespace():
        sys.exit("run inside scripts/in_datasus_netns.sh")
    with tempfile.TemporaryDirectory(prefix="vantora_paced_bench_") as root:
        target = Path(root) / SIA / NAME
        target.parent.mkdir(parents=True)
        publish(Path(root), UNITS)
        records = write_big_dbc(ROOT / "tests" / "data" / "PAAP0607.dbc", target, args.table_mb * 1_000_000)
        server = subprocess.Popen([sys.executable, "-c", SERVER, root, str(RATE)], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            assert server.stdout is not None and server.stdout.readline().strip() == b"ready"
            print(f"{NAME}: {target.stat().st_size / 1e6:.2f} MB of .dbc, {records:,} records "
                  f"({args.table_mb} MB of DBF), {RATE // 1024} KB/s per connection; best of {args.repeat}",
                  flush=True)
            download = min(run(DOWNLOAD)["download"] for _ in range(args.repeat))
            streamed = min((run(STREAMED) for _ in range(args.repeat)), key=lambda r: r["fetch"])
            listing = min((run(LISTING) for _ in range(args.repeat)), key=lambda r: r["list"])
            after = min((run(AFTERWARDS) for _ in range(args.repeat)), key=lambda r: r["download"] + r["decode"])
        finally:
            server.terminate()
            server.wait()
    tail = max(0.0, streamed["fetch"] - download)
    share = tail / streamed["fetch"]
    whole = after["download"] + after["decode"]
    print(f"listing                  {listing['list']:7.2f} s  ({listing['files']} files)")
    print(f"download only            {download:7.2f} s")
    print(f"vantora fetch (streamed) {streamed['fetch']:7.2f} s  after the last byte {tail:5.2f} s"
          f" = {share:5.1%} of the whole (aim under {AIM:.0%}: {'met' if share < AIM else 'MISSED'});"
          f" {streamed['rows']:,} rows")
    print(f"download, then read_dbc  {whole:7.2f} s  after the last byte {after['decode']:5.2f} s"
          f" = {after['decode'] / whole:5.1%} of the whole; {after['rows']:,} rows")


if __name__ == "__main__":
    main()
