"""A SIA-PA table of about 1.1 GB (the records of PAAP0607.dbc repeated, with one record in
fifty given a pneumonia diagnosis, compressed by StormLib) read three ways, side by side:

  vantora to Parquet    Engine.write_dataset (a Hive-partitioned dataset written run by run),
                        and the batches of Engine.stream written one by one with
                        pyarrow.parquet.ParquetWriter
  vantora filtered      vantora.read_dbc(path, where={"PA_CIDPRI": ["J18*"]}) on the local file
                        and Engine.stream with the same where= from the local DATASUS FTP host:
                        records tested on their raw bytes, only the kept ones decoded
  vantora decode only   Engine.stream, each batch dropped: download on loopback, explode, decode
  peer                  pyreaddbc's dbc2dbf, then dbfread into a pandas DataFrame, filtered by
                        pandas; over a tenth of the records (--peer-fraction), scaled up
  reference             a byte-level reader that filters before building rows: 45 s, 0.8 GB
                        (quoted, not run here)

Every measurement runs in a fresh process; its peak memory is that process's ru_maxrss.
The generated file is kept in --cache-dir and reused. Run inside the private network
namespace (the FTP host answers as ftp.datasus.gov.br), at low priority on a shared machine:
    nice bash scripts/in_datasus_netns.sh python3 bench/streaming_peers.py [--table-mb 1100]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

from big_dbc import field_offset, real_table, set_field, write_big_dbc  # noqa: E402

SOURCE = ROOT / "tests" / "data" / "PAAP0607.dbc"
SIA = "dissemin/publicos/SIASUS/200801_/Dados/"
NAME = "PAAP2001.dbc"
MB = 1_000_000
REFERENCE = (45.0, 0.8e9)
WRITE_AIM = 300 * 1024 * 1024
FILTER_AIM = 10.0

REQUEST = 'dict(jurisdiction="AP", year=2020, month=1, extra_filters={"group": "PA"})'

TO_PARQUET = """
import json, os, pathlib, resource, sys, time
import vantora
request = %s
out, how = sys.argv[1], sys.argv[2]
engine = vantora.Engine()
started = time.perf_counter()
rows = 0
if how == "write_dataset":
    rows = sum(report["rows"] or 0 for report in engine.write_dataset(out, "datasus.siasus", **request))
else:
    import pyarrow.parquet as pq
    writer = None
    for batch in engine.stream("datasus.siasus", **request):
        table = batch.to_pyarrow()
        if writer is None:
            writer = pq.ParquetWriter(os.path.join(out, "part-0.parquet"), table.schema)
        writer.write(table)
        rows += table.num_rows
        del batch, table
    writer.close()
seconds = time.perf_counter() - started
size = sum(f.stat().st_size for f in pathlib.Path(out).rglob("*.parquet"))
print(json.dumps({"seconds": seconds, "rows": rows, "parquet_bytes": size,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
""" % REQUEST

FILTERED = """
import json, resource, time
import pyarrow as pa
import vantora
request = %s
engine = vantora.Engine()
started = time.perf_counter()
kept = pa.Table.from_batches([b.to_pyarrow() for b in engine.stream("datasus.siasus", **request,
                                                                    where={"PA_CIDPRI": ["J18*"]})])
print(json.dumps({"seconds": time.perf_counter() - started, "rows": kept.num_rows,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
""" % REQUEST

READ_FILTERED = """
import json, resource, sys, time
import vantora
started = time.perf_counter()
kept = vantora.read_dbc(sys.argv[1], "datasus.siasus", where={"PA_CIDPRI": ["J18*"]})
print(json.dumps({"seconds": time.perf_counter() - started, "rows": kept.num_rows,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""

DECODE_ONLY = """
import json, resource, time
import vantora
request = %s
engine = vantora.Engine()
started = time.perf_counter()
rows = 0
for batch in engine.stream("datasus.siasus", **request):
    rows += batch.num_rows
    del batch
print(json.dumps({"seconds": time.perf_counter() - started, "rows": rows,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
""" % REQUEST

PEER = """
import itertools, json, resource, sys, time
import pandas as pd
from dbfread import DBF
from pyreaddbc import dbc2dbf
dbc, dbf, fraction = sys.argv[1], sys.argv[2], float(sys.argv[3])
started = time.perf_counter()
dbc2dbf(dbc, dbf)
exploded = time.perf_counter()
table = DBF(dbf, encoding="cp1252")
records = len(table)
taken = int(records * fraction)
frame = pd.DataFrame(itertools.islice(iter(table), taken))
read = time.perf_counter()
kept = frame[frame["PA_CIDPRI"].str.startswith("J18")]
done = time.perf_counter()
print(json.dumps({"explode": exploded - started, "read": read - exploded, "filter": done - read,
                  "records": records, "taken": taken, "kept": len(kept),
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""

BASELINE = """
import json, resource
import pandas, dbfread, pyreaddbc
print(json.dumps({"peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""


def run(code: str, *arguments: str) -> dict:
    done = subprocess.run([sys.executable, "-c", code, *arguments], capture_output=True, text=True, env=os.environ)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip())
    return json.loads(done.stdout.strip().splitlines()[-1])


def with_pneumonia(records: bytearray, record_length: int) -> None:
    header, _, _ = real_table(SOURCE)
    offset, _ = field_offset(header, "PA_CIDPRI")
    set_field(records, record_length, offset, [b"J189", b"J180"], 50)


def generated(cache: Path, table_mb: int) -> tuple[Path, int, float | None]:
    cache.mkdir(parents=True, exist_ok=True)
    target = cache / f"PA_{table_mb}MB.dbc"
    count_file = target.with_suffix(".records")
    if target.exists() and count_file.exists():
        return target, int(count_file.read_text()), None
    started = time.perf_counter()
    count = write_big_dbc(SOURCE, target, table_mb * MB, edit=with_pneumonia)
    seconds = time.perf_counter() - started
    count_file.write_text(str(count))
    return target, count, seconds


def mib(size: float) -> str:
    return f"{size / 2**20:8.0f} MiB"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--table-mb", type=int, default=1100, help="size of the DBF records in MB")
    parser.add_argument("--cache-dir", default=os.path.join(tempfile.gettempdir(), "vantora_big_dbc"))
    parser.add_argument("--peer-fraction", type=float, default=0.1, help="share of the records the peer reads")
    args = parser.parse_args()

    from datasus_servers import FtpHost, inside_datasus_namespace

    if not inside_datasus_namespace():
        sys.exit("run inside scripts/in_datasus_netns.sh")
    dbc, records, made = generated(Path(args.cache_dir), args.table_mb)
    table_bytes = records * real_table(SOURCE)[1]
    print(f"{dbc.name}: {records:,} records, {table_bytes / MB:,.0f} MB of DBF records, "
          f"{dbc.stat().st_size / MB:,.1f} MB compressed"
          + (f" (made by StormLib in {made:.1f} s, {table_bytes / MB / made:.0f} MB/s)" if made else " (cached)"),
          flush=True)

    with tempfile.TemporaryDirectory(prefix="vantora_streaming_bench_") as scratch:
        server = FtpHost("127.0.0.1", Path(scratch) / "datasus")
        try:
            published = server.root / SIA / NAME
            published.parent.mkdir(parents=True)
            shutil.copyfile(dbc, published)

            decode = run(DECODE_ONLY)
            print(f"vantora decode only            {decode['seconds']:7.1f} s  peak {mib(decode['peak'])}"
                  f"  {table_bytes / MB / decode['seconds']:6.0f} MB/s of records  ({decode['rows']:,} rows)",
                  flush=True)
            for how in ["write_dataset", "stream + ParquetWriter"]:
                out = Path(scratch) / how.replace(" ", "")
                out.mkdir()
                write = run(TO_PARQUET, str(out), how)
                aim = "met" if write["peak"] < WRITE_AIM else "MISSED"
                print(f"vantora {how:<23}{write['seconds']:7.1f} s  peak {mib(write['peak'])}"
                      f"  ({write['rows']:,} rows, {write['parquet_bytes'] / MB:,.0f} MB of Parquet;"
                      f" aim under 300 MiB {aim})", flush=True)
                shutil.rmtree(out)
            for name, code, arguments in [("read_dbc where= (J18*)", READ_FILTERED, [str(dbc)]),
                                          ("stream where= (J18*)", FILTERED, [])]:
                kept = run(code, *arguments)
                aim = "met" if kept["seconds"] < FILTER_AIM else "MISSED"
                print(f"vantora {name:<23}{kept['seconds']:7.1f} s  peak {mib(kept['peak'])}"
                      f"  ({kept['rows']:,} rows kept; aim under {FILTER_AIM:.0f} s {aim})", flush=True)
        finally:
            server.close()

        base = run(BASELINE)
        peer = run(PEER, str(dbc), str(Path(scratch) / "peer.dbf"), str(args.peer_fraction))
        share = peer["taken"] / peer["records"]
        whole_read = peer["read"] / share
        whole_filter = peer["filter"] / share
        whole_peak = base["peak"] + (peer["peak"] - base["peak"]) / share
        print(f"peer explode (pyreaddbc)       {peer['explode']:7.1f} s  (whole file, to a DBF on disk)")
        print(f"peer dbfread -> pandas         {peer['read']:7.1f} s  peak {mib(peer['peak'])}"
              f"  over {peer['taken']:,} records ({share:.0%}), {peer['kept']:,} kept")
        print(f"peer, whole file (scaled)      {peer['explode'] + whole_read + whole_filter:7.1f} s  peak {mib(whole_peak)}"
              f"  (explode + read {whole_read:.0f} s + filter {whole_filter:.1f} s)")
    print(f"reference byte-level filter    {REFERENCE[0]:7.1f} s  peak {REFERENCE[1] / 1e9:8.1f} GB  (quoted)")


if __name__ == "__main__":
    main()
