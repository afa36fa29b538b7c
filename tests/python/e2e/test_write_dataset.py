"""Engine.write_dataset against real DATASUS files served by the local FTP hosts: the
partition layout, the readers that take it as one table, each file's provenance,
resuming without transfers, and files that fail leaving nothing behind."""
import collections
import hashlib
import json
import os
import warnings

import duckdb
import polars as pl
import pyarrow as pa
import pyarrow.dataset as ds
import pyarrow.parquet as pq
import pytest

import vantora

from datasus_servers import DATA

D = "dissemin/publicos/"
SIH = D + "SIHSUS/200801_/Dados/"
SIM = D + "SIM/CID10/DORES/"
PARTITIONS = ["source", "uf", "year", "month"]
# Three files of two units and two months; RDRR2202.dbc is not published.
REQUEST = dict(jurisdiction=["AC", "RR"], year=2022, month=[1, 2])
PUBLISHED = ["RDAC2201.dbc", "RDAC2202.dbc", "RDRR2201.dbc"]


def publish_sih(primary, names, content=None):
    content = (DATA / "RDAC2203.dbc").read_bytes() if content is None else content
    return [primary.publish(SIH + name, content=content) for name in names]


def write(engine, path, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # the files not published
        return engine.write_dataset(path, *args, **kwargs)


def rows(table):
    """The rows of TABLE as a multiset, whatever the order the reader gave them in."""
    return collections.Counter(zip(*[column.to_pylist() for column in table.columns]))


def fetched(engine, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        table = pa.Table.from_batches([engine.fetch(*args, **kwargs).to_pyarrow()])
    return table.drop_columns([c for c in ["source_file"] if c in table.column_names])


def same_columns(table, like):
    return table.drop_columns([c for c in PARTITIONS if c in table.column_names]).select(like.column_names)


def test_a_request_of_several_units_and_months_reads_back_as_its_fetch(servers, tmp_path):
    primary, _ = servers
    publish_sih(primary, PUBLISHED)
    engine = vantora.Engine()
    report = write(engine, tmp_path, "datasus.sih", **REQUEST)

    partition = tmp_path / "source=datasus.sih"
    expected = [partition / "uf=AC/year=2022/month=01/RDAC2201.parquet",
                partition / "uf=AC/year=2022/month=02/RDAC2202.parquet",
                partition / "uf=RR/year=2022/month=01/RDRR2201.parquet"]
    assert [(r["status"], r["output"], r["written"]) for r in report] == [
        ("ok", str(expected[0]), True), ("ok", str(expected[1]), True), ("ok", str(expected[2]), True),
        ("absent", None, False)]
    assert [r["rows"] for r in report] == [4185, 4185, 4185, 0]
    assert sorted(tmp_path.rglob("*")) == sorted({*expected, *(p for e in expected for p in e.parents
                                                                if tmp_path in p.parents)})

    want = fetched(engine, "datasus.sih", **REQUEST)
    glob = str(tmp_path / "**" / "*.parquet")
    readers = {
        "pyarrow": ds.dataset(tmp_path, partitioning="hive").to_table(),
        "polars": pl.scan_parquet(glob, hive_partitioning=True).collect().to_arrow(),
        "duckdb": duckdb.sql(f"SELECT * FROM read_parquet('{glob}', hive_partitioning=true)").arrow().read_all(),
    }
    for name, table in readers.items():
        assert table.num_rows == want.num_rows, name
        assert {"uf", "year", "month"} <= set(table.column_names), name
        assert rows(same_columns(table, want)) == rows(want), name
    months = ds.dataset(tmp_path, partitioning="hive").to_table(columns=["uf", "month"])
    assert collections.Counter(zip(*[c.to_pylist() for c in months.columns])) == {
        ("AC", 1): 4185, ("AC", 2): 4185, ("RR", 1): 4185}


# (source, arguments, bundled file, where the server keeps it, where the dataset keeps it)
LAYOUTS = [
    ("datasus.sim", dict(jurisdiction="RR", year=2022), "DORR2022.dbc", SIM + "DORR2022.dbc",
     "source=datasus.sim/uf=RR/year=2022/DORR2022.parquet"),
    ("datasus.sinan", dict(year=2020, extra_filters={"disease": "HANT"}), "HANTBR20.dbc",
     D + "SINAN/DADOS/FINAIS/HANTBR20.dbc", "source=datasus.sinan/uf=BR/year=2020/HANTBR20.parquet"),
    ("datasus.sinan", dict(jurisdiction="SC", year=2020, extra_filters={"disease": "HANT"}), "HANTBR20.dbc",
     D + "SINAN/DADOS/FINAIS/HANTBR20.dbc", "source=datasus.sinan/uf=BR/year=2020/HANTBR20.parquet"),
]


@pytest.mark.parametrize("source, arguments, bundled, served, kept", LAYOUTS,
                         ids=["annual", "national", "national-kept-to-residents"])
def test_annual_and_national_files_have_no_month_and_national_ones_sit_under_br(
        servers, tmp_path, source, arguments, bundled, served, kept):
    primary, _ = servers
    primary.publish(served, content=(DATA / bundled).read_bytes())
    engine = vantora.Engine()
    report = engine.write_dataset(tmp_path, source, **arguments)
    assert [(r["output"], r["written"]) for r in report] == [(str(tmp_path / kept), True)]
    want = fetched(engine, source, **arguments)
    assert rows(pq.read_table(tmp_path / kept)) == rows(want)


def test_each_file_carries_the_provenance_of_its_own_payload(servers, tmp_path):
    primary, _ = servers
    served = publish_sih(primary, PUBLISHED[:2])
    report = write(vantora.Engine(), tmp_path, "datasus.sih", jurisdiction="AC", year=2022, month=[1, 2])
    for entry, payload in zip(report, served):
        metadata = pq.read_metadata(entry["output"]).metadata
        digest = hashlib.sha256(payload.read_bytes()).hexdigest()
        manifest = json.loads(metadata[b"vantora.provenance"])
        assert [s["sha256_raw_payload"] for s in manifest["sources"]] == [digest]
        assert manifest["sources"][0]["uri"] == "ftp://ftp.datasus.gov.br/" + SIH + payload.name
        assert manifest["pipeline_steps"] == ["download", "explode_dbc", "decode", "map"]
        assert metadata[b"vantora.payload_sha256"] == digest.encode()
        assert metadata[b"vantora.payload_size"] == str(payload.stat().st_size).encode()
        assert int(metadata[b"vantora.payload_modified"]) == int(payload.stat().st_mtime)
        assert b"source_file" not in metadata[b"ARROW:schema"]
        assert pq.ParquetFile(entry["output"]).metadata.row_group(0).column(0).compression == "ZSTD"


def test_a_second_run_downloads_nothing_and_a_changed_file_is_read_again(servers, tmp_path):
    primary, _ = servers
    dorr = primary.publish(SIM + "DORR2022.dbc", content=(DATA / "DORR2022.dbc").read_bytes())
    rdac = publish_sih(primary, ["RDAC2201.dbc"])[0]
    engine = vantora.Engine()
    first = engine.write_dataset(tmp_path, "datasus.sim", jurisdiction="RR", year=2022)
    write(engine, tmp_path, "datasus.sih", jurisdiction="AC", year=2022, month=1)
    output = first[0]["output"]
    assert output == str(tmp_path / "source=datasus.sim/uf=RR/year=2022/DORR2022.parquet")
    stamp = os.stat(output).st_mtime_ns

    primary.retrievals.clear()
    again = engine.write_dataset(tmp_path, "datasus.sim", jurisdiction="RR", year=2022)
    assert primary.retrievals == {}
    assert again == [{**first[0], "bytes": 0, "written": False}]
    assert os.stat(output).st_mtime_ns == stamp

    # The same bytes under a new modification time: downloaded, found unchanged, kept.
    os.utime(rdac, (rdac.stat().st_atime, rdac.stat().st_mtime + 86400))
    # A later run: an engine's own listings are kept a while, a new one lists again.
    kept = vantora.Engine().write_dataset(tmp_path, "datasus.sih", jurisdiction="AC", year=2022, month=1)
    assert primary.retrievals["RDAC2201.dbc"] == 1
    assert [(r["status"], r["written"], r["rows"]) for r in kept] == [("ok", False, 4185)]

    # Other bytes with a new modification time: written anew, with their own digest.
    dorr.write_bytes((DATA / "DORR1997.dbc").read_bytes())
    os.utime(dorr, (dorr.stat().st_atime, dorr.stat().st_mtime + 86400))
    changed = vantora.Engine().write_dataset(tmp_path, "datasus.sim", jurisdiction="RR", year=2022)
    assert primary.retrievals["DORR2022.dbc"] == 1
    assert changed[0]["written"] is True and changed[0]["output"] == output
    assert pq.read_metadata(output).num_rows == changed[0]["rows"] != first[0]["rows"]
    assert pq.read_metadata(output).metadata[b"vantora.payload_sha256"] == \
        hashlib.sha256((DATA / "DORR1997.dbc").read_bytes()).hexdigest().encode()


@pytest.mark.parametrize("strict", [False, True])
def test_a_file_that_fails_leaves_no_parquet_and_the_others_are_written(servers, tmp_path, strict):
    primary, _ = servers
    whole = (DATA / "RDAC2203.dbc").read_bytes()
    publish_sih(primary, ["RDAC2201.dbc"])
    publish_sih(primary, ["RDAC2202.dbc"], content=whole[: len(whole) // 2])
    engine = vantora.Engine()
    arguments = dict(jurisdiction="AC", year=2022, month=[1, 2], strict=strict)
    if strict:
        with pytest.raises(vantora.VantoraError, match="RDAC2202.dbc"):
            engine.write_dataset(tmp_path, "datasus.sih", **arguments)
    else:
        report = write(engine, tmp_path, "datasus.sih", **arguments)
        assert [(r["status"], r["output"], r["written"]) for r in report][1] == ("failed", None, False)
        assert report[1]["error"]
    files = sorted(p.name for p in tmp_path.rglob("*") if p.is_file())
    assert files == ["RDAC2201.parquet"]


def test_where_and_every_column_pass_through(servers, tmp_path):
    primary, _ = servers
    publish_sih(primary, ["RDAC2201.dbc"])
    engine = vantora.Engine()
    arguments = dict(jurisdiction="AC", year=2022, month=1, columns="all", labels=True,
                     where={"DIAG_PRINC": ["J18*"]})
    report = engine.write_dataset(tmp_path, "datasus.sih", **arguments)
    want = fetched(engine, "datasus.sih", **arguments)
    table = pq.read_table(report[0]["output"])
    assert 0 < table.num_rows == report[0]["rows"] == want.num_rows < 4185
    assert "DIAG_PRINC" in table.column_names
    assert table.schema == want.schema.remove_metadata()
    assert rows(table) == rows(want)

    # The same payload read another way is not the file kept: it is written anew.
    wider = engine.write_dataset(tmp_path, "datasus.sih", jurisdiction="AC", year=2022, month=1, columns="all")
    assert [(r["written"], r["rows"]) for r in wider] == [(True, 4185)]
    assert pq.read_metadata(report[0]["output"]).num_rows == 4185


@pytest.mark.parametrize("arguments, error, match", [
    (dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=13), vantora.InvalidRequest, "13"),
    (dict(source_id="datasus.sih", jurisdiction="ZZ", year=2022), vantora.InvalidRequest, "ZZ"),
    (dict(source_id="nao.existe"), vantora.InvalidRequest, "nao.existe"),
    (dict(source_id="ibge.censo"), vantora.InvalidRequest, "acervo do DATASUS"),
    (dict(source_id="datasus.sih", year="2022"), TypeError, "year"),
])
def test_bad_arguments_are_refused_before_any_transfer(servers, tmp_path, arguments, error, match):
    primary, _ = servers
    publish_sih(primary, PUBLISHED)
    with pytest.raises(error, match=match):
        vantora.Engine().write_dataset(tmp_path / "out", **arguments)
    assert primary.retrievals == {}
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("path", [3, None, [".", "."]])
def test_the_path_is_one_str_or_path_like(servers, path):
    with pytest.raises(TypeError, match="path"):
        vantora.Engine().write_dataset(path, "datasus.sih", jurisdiction="AC", year=2022, month=1)
