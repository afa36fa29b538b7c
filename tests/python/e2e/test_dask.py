"""vantora.dask on a local cluster of two worker processes, which inherit the private network
namespace and reach the DATASUS stand-in as the engine does: a partition per published file,
read on the workers, equal to fetching each file on its own."""
from pathlib import Path

import distributed
import pandas as pd
import pyarrow.dataset as pa_dataset
import pytest

import vantora
import vantora.dask as vantora_dask

from datasus_servers import DATA

D = "dissemin/publicos/"
SIH = D + "SIHSUS/200801_/Dados/"
SIA = D + "SIASUS/199407_200712/Dados/"
MONTHS = ["RDAC2201.dbc", "RDAC2202.dbc", "RDAC2203.dbc", "RDAC2205.dbc"]
ROWS = 4185  # RDAC2203.dbc


@pytest.fixture(scope="module")
def client(datasus):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture
def months(servers):
    """Four months of Acre's admissions: the real March file under four names."""
    primary, _ = servers
    for name in MONTHS:
        primary.publish(SIH + name, content=(DATA / "RDAC2203.dbc").read_bytes())
    return primary


def fetched(request, **options):
    """What fetching each month of the request on its own gives, concatenated."""
    engine = vantora.Engine()
    frames = [engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=month, **options).to_pandas(
        arrow_dtypes=True) for month in request]
    return pd.concat(frames, ignore_index=True)


# (columns, where)
READS = [
    (None, None),
    (["admission_date", "record_id", "age_years"], None),
    # Raw fields: their types come from the first file's header.
    (["record_id", "MUNIC_RES", "VAL_TOT"], None),
    ("all", {"SEXO": "3"}),
]


@pytest.mark.parametrize("columns, where", READS, ids=["canonical", "some", "raw", "all-where"])
def test_each_file_is_a_partition_equal_to_its_own_fetch(client, months, tmp_path, columns, where):
    frame = vantora_dask.read_datasus("datasus.sih", jurisdiction="AC", year=2022, columns=columns, where=where,
                                      engine_options={"cache_dir": str(tmp_path)})
    assert frame.npartitions == len(MONTHS)
    if columns is None or columns == READS[1][0]:
        assert not months.retrievals, "the canonical schema is known before any download"
    computed = client.compute(frame).result().reset_index(drop=True)  # each partition counts from 0
    expected = fetched([1, 2, 3, 5], columns=columns, where=where)
    pd.testing.assert_frame_equal(computed, expected)
    assert len(computed) == (len(MONTHS) * ROWS if where is None else len(expected))
    assert all(isinstance(dtype, pd.ArrowDtype) for dtype in computed.dtypes)
    assert computed.dtypes.to_dict() == frame.dtypes.to_dict()
    # The workers read through their own engines, with the options given: the cache holds every file.
    assert sorted(p.name for p in tmp_path.rglob("*.dbc")) == MONTHS


def test_the_meta_is_the_schema_of_a_fetch(client, months):
    frame = vantora_dask.read_datasus("datasus.sih", jurisdiction="AC", year=2022, month=3)
    schema = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3).to_pyarrow().schema
    assert list(frame.columns) == schema.names
    assert [dtype.pyarrow_dtype for dtype in frame.dtypes] == schema.types
    assert vantora.Engine().describe("datasus.sih")["schema"] == schema


def test_raw_fields_are_those_of_the_first_file_in_every_partition(client, servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")  # the 2008- layout, 128 columns
    primary.publish("RDRR9504.dbc")  # the 1992-2007 layout: fewer fields, some of its own
    request = dict(jurisdiction=["AC", "RR"], year=[1995, 2022], month=[3, 4])
    frame = vantora_dask.read_datasus("datasus.sih", columns="all", **request)
    engine = vantora.Engine()
    first = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3, columns="all").to_pyarrow()
    older = engine.fetch("datasus.sih", jurisdiction="RR", year=1995, month=4, columns="all").to_pyarrow()
    assert frame.npartitions == 2 and list(frame.columns) == first.schema.names
    computed = client.compute(frame).result()
    rows = computed.iloc[first.num_rows:]
    assert len(rows) == older.num_rows
    for name in first.schema.names:
        expected = older.column(name).to_pylist() if name in older.schema.names else [None] * older.num_rows
        assert [None if pd.isna(v) else v for v in rows[name].tolist()] == expected, name


def test_a_split_month_is_one_partition_of_its_parts(client, servers):
    primary, _ = servers
    for name in ["PAAP0607a.dbc", "PAAP0607b.dbc"]:
        primary.publish(SIA + name, content=(DATA / "PAAP0607.dbc").read_bytes())
    frame = vantora_dask.read_datasus("datasus.siasus", jurisdiction="AP", year=2006, month=7)
    assert frame.npartitions == 1
    whole = vantora.Engine().fetch("datasus.siasus", jurisdiction="AP", year=2006, month=7).to_pyarrow()
    expected = whole.drop_columns(["source_file"]).to_pandas(types_mapper=pd.ArrowDtype)
    pd.testing.assert_frame_equal(client.compute(frame).result(), expected)  # one partition: its own index


def test_a_damaged_file_fails_its_partition_with_the_engines_error(client, months):
    months.publish(SIH + "RDAC2202.dbc", content=b"not a dbc file")
    frame = vantora_dask.read_datasus("datasus.sih", jurisdiction="AC", year=2022, month=[1, 2])
    with pytest.raises(vantora.CorruptPayload):
        client.compute(frame).result()


def test_nothing_published_is_refused_before_any_read(client, servers):
    with pytest.raises(vantora.FileNotPublished, match="datasus.sih"):
        vantora_dask.read_datasus("datasus.sih", jurisdiction="RR", year=2022)


def test_write_dataset_writes_each_file_on_a_worker_and_gathers_the_reports(client, months, tmp_path):
    report = vantora_dask.write_dataset(tmp_path / "dask", "datasus.sih", jurisdiction="AC", year=2022,
                                        engine_options={"cache_dir": str(tmp_path / "cache")}, client=client)
    assert [entry["path"].rsplit("/", 1)[1] for entry in report] == MONTHS
    assert all(entry["status"] == "ok" and entry["rows"] == ROWS for entry in report)
    # Each worker call wrote its own month's partition, as one engine writing the whole request does.
    with pytest.warns(UserWarning, match="8 de 12"):  # the eight months not published
        serial = vantora.Engine().write_dataset(tmp_path / "serial", "datasus.sih", jurisdiction="AC", year=2022)
    written = [entry for entry in serial if entry["status"] == "ok"]
    assert [{k: v for k, v in e.items() if k != "output"} for e in report] == \
        [{k: v for k, v in e.items() if k != "output"} for e in written]
    assert [Path(e["output"]).relative_to(tmp_path / "dask") for e in report] == \
        [Path(e["output"]).relative_to(tmp_path / "serial") for e in written]
    table = pa_dataset.dataset(tmp_path / "dask", partitioning="hive").to_table()
    assert table.num_rows == len(MONTHS) * ROWS
    assert sorted(set(table.column("month").to_pylist())) == [1, 2, 3, 5]


def test_a_file_that_fails_is_reported_and_the_others_are_written(client, months, tmp_path):
    months.publish(SIH + "RDAC2202.dbc", content=b"not a dbc file")
    report = vantora_dask.write_dataset(tmp_path, "datasus.sih", jurisdiction="AC", year=2022, client=client)
    assert [(e["path"].rsplit("/", 1)[1], e["status"]) for e in report] == \
        [(name, "failed" if name == "RDAC2202.dbc" else "ok") for name in MONTHS]
    assert report[1]["output"] is None and report[1]["written"] is False and report[1]["error"]
    assert pa_dataset.dataset(tmp_path, partitioning="hive").to_table().num_rows == 3 * ROWS
