"""Engine.stream keeps a fixed number of runs of records alive, whatever the file's size.

Two SIA-PA tables made by repeating the records of a real file (PAAP0607.dbc), a small
one and one twenty times larger (a hundred times with VANTORA_LONG_TESTS=1), compressed
by StormLib and served by the local DATASUS FTP host. A fresh process that only streams
one of them, dropping each batch, reports its peak resident memory: the large table's
peak exceeds the small one's by no more than what the stream keeps alive, whatever the
number of runs: the records of the run being decoded (64 MiB) and the batch they become,
the two decoded batches queued ahead of the consumer (one of them held back so the last
batch carries the finished provenance), and a margin for the allocator. Engine.write_dataset,
which writes each run as it decodes, keeps no more.
"""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from big_dbc import field_offset, real_table, set_field, write_big_dbc  # noqa: E402

DATA = Path(__file__).resolve().parents[2] / "data"
SIA = "dissemin/publicos/SIASUS/200801_/Dados/"
MB = 1_000_000
LONG = os.environ.get("VANTORA_LONG_TESTS") == "1"
SMALL_TABLE = 10 * MB
# 200 MB is three runs: enough for where=, whose runs decode to little, to show that a
# run's records are let go; fully decoded runs are told from accumulated ones only by the
# long mode's fifteen.
LARGE_TABLE = (1_000 if LONG else 200) * MB
RUN = 64 * 1024 * 1024
MARGIN = 48 * 1024 * 1024
# One record in this many names pneumonia (J18x) as its main diagnosis, so a where=
# condition keeps a few records of every run.
PNEUMONIA_EVERY = 50

STREAM = """
import json, resource, sys, vantora
month, consumer = int(sys.argv[1]), sys.argv[2]
request = dict(jurisdiction="AP", year=2020, month=month, extra_filters={"group": "PA"})
engine = vantora.Engine()
rows = largest = 0
if consumer == "write_dataset":
    import tempfile
    with tempfile.TemporaryDirectory() as out:
        rows = sum(report["rows"] for report in engine.write_dataset(out, "datasus.siasus", **request))
    batches = []
elif consumer == "arrow reader":
    import pyarrow as pa
    batches = pa.RecordBatchReader.from_stream(engine.stream("datasus.siasus", **request))
else:
    where = {"PA_CIDPRI": ["J18*"]} if consumer == "where" else None
    batches = engine.stream("datasus.siasus", **request, where=where)
for batch in batches:
    if consumer != "arrow reader":
        batch = batch.to_pyarrow()
    rows += batch.num_rows
    largest = max(largest, batch.nbytes)
    del batch
print(json.dumps({"rows": rows, "largest": largest, "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""


def with_pneumonia(records: bytearray, record_length: int) -> None:
    header, _, _ = real_table(DATA / "PAAP0607.dbc")
    offset, _ = field_offset(header, "PA_CIDPRI")
    set_field(records, record_length, offset, [b"J189", b"J180"], PNEUMONIA_EVERY)


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """The small and the large table's .dbc files with their record counts, made once."""
    folder = tmp_path_factory.mktemp("big_dbc")
    made = {}
    for month, size in [(1, SMALL_TABLE), (2, LARGE_TABLE)]:
        target = folder / f"PAAP20{month:02}.dbc"
        made[month] = (target, write_big_dbc(DATA / "PAAP0607.dbc", target, size, edit=with_pneumonia))
    return made


def streamed(month: int, consumer: str) -> dict:
    done = subprocess.run([sys.executable, "-c", STREAM, str(month), consumer], capture_output=True, text=True,
                          env=os.environ, timeout=600)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def pneumonia_records(total: int) -> int:
    # set_field marks the first record and then one in PNEUMONIA_EVERY of each
    # repetition of the real file's records.
    _, record_length, records = real_table(DATA / "PAAP0607.dbc")
    real = len(records) // record_length
    per_copy = -(-real // PNEUMONIA_EVERY)
    whole, rest = divmod(total, real)
    return whole * per_copy + -(-rest // PNEUMONIA_EVERY)


def publish(primary, tables) -> None:
    for path, _ in tables.values():
        target = primary.root / SIA / path.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, target)


def assert_kept_alive_at_most(small: dict, large: dict, batch: int) -> None:
    growth = large["peak"] - small["peak"]
    assert growth <= RUN + 3 * batch + MARGIN, (
        f"peak {large['peak'] / MB:.0f} MB for {LARGE_TABLE / MB:.0f} MB of records against "
        f"{small['peak'] / MB:.0f} MB for {SMALL_TABLE / MB:.0f} MB; largest batch {batch / MB:.0f} MB")


@pytest.mark.parametrize("consumer", ["batches", "where", "arrow reader"])
def test_streaming_peak_memory_does_not_grow_with_the_file(servers, tables, consumer):
    primary, _ = servers
    publish(primary, tables)

    small, large = streamed(1, consumer), streamed(2, consumer)

    counted = pneumonia_records if consumer == "where" else (lambda total: total)
    assert (small["rows"], large["rows"]) == (counted(tables[1][1]), counted(tables[2][1]))
    assert_kept_alive_at_most(small, large, large["largest"])


def test_writing_a_dataset_keeps_no_more_alive_than_streaming(servers, tables):
    # Engine.write_dataset writes each run as it decodes: it may keep what a stream
    # keeps (the batches measured by streaming the same table), not more.
    primary, _ = servers
    publish(primary, tables)

    batch = streamed(2, "batches")["largest"]
    small, large = streamed(1, "write_dataset"), streamed(2, "write_dataset")

    assert (small["rows"], large["rows"]) == (tables[1][1], tables[2][1])
    assert_kept_alive_at_most(small, large, batch)
