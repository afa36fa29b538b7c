"""Engine.stream and where= against real files served by the local DATASUS FTP hosts:
the streamed batches join into fetch's batch, and the record conditions keep exactly
the records an independent reader (pyreaddbc and dbfread) finds meeting them."""
import datetime
import sys
from pathlib import Path

import pyarrow as pa
import pytest

import vantora

sys.path.insert(0, str(Path(__file__).parent))
from test_other_datasus import raw_records  # noqa: E402

SIH = dict(jurisdiction="AC", year=2022, month=3)


def joined(stream):
    return pa.Table.from_batches([batch.to_pyarrow() for batch in stream]).combine_chunks()


def test_streamed_batches_join_into_the_fetched_batch(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    engine = vantora.Engine()
    whole = pa.Table.from_batches([engine.fetch("datasus.sih", **SIH).to_pyarrow()])
    assert joined(engine.stream("datasus.sih", **SIH)).equals(whole.combine_chunks())
    reader = pa.RecordBatchReader.from_stream(engine.stream("datasus.sih", **SIH))
    assert reader.read_all().combine_chunks().equals(whole.combine_chunks())


def as_date(text):
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8]))


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


CASES = [
    ("a value", {"SEXO": "1"}, lambda r: r["SEXO"] == "1"),
    ("a list of values", {"SEXO": ["1", "3"]}, lambda r: r["SEXO"] in ("1", "3")),
    ("a prefix", {"DIAG_PRINC": "J18*"}, lambda r: r["DIAG_PRINC"].startswith("J18")),
    ("a list of prefixes", {"DIAG_PRINC": ["J1*", "A0*"]},
     lambda r: r["DIAG_PRINC"].startswith(("J1", "A0"))),
    ("a number range", {"IDADE": (20, 40)}, lambda r: number(r["IDADE"]) is not None and 20 <= number(r["IDADE"]) <= 40),
    ("a date range", {"DT_INTER": (datetime.date(2022, 3, 1), datetime.date(2022, 3, 10))},
     lambda r: len(r["DT_INTER"]) == 8 and datetime.date(2022, 3, 1) <= as_date(r["DT_INTER"]) <= datetime.date(2022, 3, 10)),
    ("several fields", {"SEXO": "3", "DIAG_PRINC": "O*"}, lambda r: r["SEXO"] == "3" and r["DIAG_PRINC"].startswith("O")),
    ("no record matches", {"DIAG_PRINC": "ZZZ*"}, lambda r: False),
]


@pytest.mark.parametrize("name,where,keeps", CASES, ids=[case[0] for case in CASES])
def test_where_keeps_exactly_the_matching_records(servers, name, where, keeps):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    expected = sum(1 for record in raw_records("RDAC2203.dbc") if keeps(record))
    engine = vantora.Engine()
    fetched = engine.fetch("datasus.sih", **SIH, where=where)
    assert fetched.num_rows == expected
    assert joined(engine.stream("datasus.sih", **SIH, where=where)).num_rows == expected


def test_where_on_an_unknown_field_lists_the_files_fields(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    with pytest.raises(vantora.InvalidRequest, match="Campo 'CID10' de where= não existe no arquivo; campos disponíveis: .*DIAG_PRINC"):
        vantora.Engine().fetch("datasus.sih", **SIH, where={"CID10": "J18"})


def test_where_refuses_a_value_of_no_known_form(servers):
    with pytest.raises(TypeError, match="where="):
        vantora.Engine().fetch("datasus.sih", **SIH, where={"SEXO": {1, 2}})


def test_a_request_of_several_files_streams_file_after_file(servers):
    primary, _ = servers
    data = Path(__file__).parents[2] / "data" / "RDAC2203.dbc"
    for name in ("RDAC2201.dbc", "RDAC2203.dbc"):
        primary.publish("dissemin/publicos/SIHSUS/200801_/Dados/" + name, content=data.read_bytes())
    engine = vantora.Engine()
    with pytest.warns(UserWarning):
        whole = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, columns="all", where={"SEXO": "3"})
    stream = engine.stream("datasus.sih", jurisdiction="AC", year=2022, columns="all", where={"SEXO": "3"})
    streamed = joined(stream)
    assert streamed.equals(pa.Table.from_batches([whole.to_pyarrow()]).combine_chunks())
    assert streamed.column("source_file").to_pylist()[0] == "RDAC2201.dbc"
    assert [f["status"] for f in stream.files] == [f["status"] for f in whole.files]
    assert sum(f["rows"] for f in stream.files) == whole.num_rows


def test_the_last_batch_carries_the_payload_digest_once_the_stream_ends(servers):
    primary, _ = servers
    served = primary.publish("RDAC2203.dbc")
    batches = list(vantora.Engine().stream("datasus.sih", **SIH))
    import hashlib
    import json
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "manifest.json"
        batches[-1].export_fair_manifest(str(path))
        manifest = json.loads(path.read_text())
    assert json.dumps(manifest).count(hashlib.sha256(served.read_bytes()).hexdigest()) == 1


def test_closing_a_stream_early_stops_it(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    stream = vantora.Engine().stream("datasus.sih", **SIH)
    stream.close()
    assert list(stream) == []


def test_a_bad_argument_is_refused_when_the_stream_is_asked_for(servers):
    with pytest.raises(vantora.InvalidRequest):
        vantora.Engine().stream("datasus.sih", jurisdiction="XX", year=2022, month=3)


def test_progress_is_reported_on_the_iterating_thread_as_files_settle(servers):
    primary, _ = servers
    data = Path(__file__).parents[2] / "data" / "RDAC2203.dbc"
    for name in ("RDAC2201.dbc", "RDAC2203.dbc"):
        primary.publish("dissemin/publicos/SIHSUS/200801_/Dados/" + name, content=data.read_bytes())
    import threading
    reports = []
    stream = vantora.Engine().stream(
        "datasus.sih", jurisdiction="AC", year=2022, month=[1, 2, 3],
        progress=lambda done, total, size: reports.append((done, total, size, threading.get_ident())))
    rows = sum(len(batch) for batch in stream)
    assert rows == 2 * 4185
    assert [r[:2] for r in reports] == [(1, 3), (2, 3), (3, 3)]
    assert reports[-1][2] == 2 * data.stat().st_size
    assert {r[3] for r in reports} == {threading.get_ident()}
