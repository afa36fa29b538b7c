"""list_files: what the DATASUS stand-in publishes for a request, read from its directory
listings, one row per file (each part of a split month its own row), nothing downloaded."""
import datetime

import pyarrow as pa
import pytest

import vantora

from datasus_servers import DATA

D = "dissemin/publicos/"
SIH = D + "SIHSUS/200801_/Dados/"
SIA = D + "SIASUS/200801_/Dados/"
PNI = D + "PNI/DADOS/"

# Not a DATASUS file at all: list_files never reads what it lists.
NOT_A_DBC = b"not a dbc file"

SCHEMA = pa.schema([
    pa.field("path", pa.utf8(), nullable=False), pa.field("name", pa.utf8(), nullable=False),
    ("size", pa.uint64()), ("modified", pa.timestamp("s", tz="UTC")),
    pa.field("group", pa.utf8(), nullable=False), pa.field("jurisdiction", pa.utf8(), nullable=False),
    pa.field("year", pa.uint16(), nullable=False), ("month", pa.uint8()), ("part", pa.utf8()),
])


def listed(*arguments, **keywords):
    table = vantora.Engine().list_files(*arguments, **keywords).to_pyarrow()
    assert table.schema == SCHEMA
    return table


def rows(table, *columns):
    return [tuple(row[c] for c in columns) for row in table.to_pylist()]


def test_each_published_file_is_one_row_with_its_listing_facts(servers):
    primary, _ = servers
    primary.publish(SIH + "RDAC2203.dbc", content=(DATA / "RDAC2203.dbc").read_bytes())
    primary.publish(SIH + "RDAC2201.dbc", content=NOT_A_DBC)
    table = listed("datasus.sih", jurisdiction="AC", year=2022)
    assert rows(table, "path", "name", "size", "group", "jurisdiction", "year", "month", "part") == [
        ("/" + SIH + "RDAC2201.dbc", "RDAC2201.dbc", len(NOT_A_DBC), "RD", "AC", 2022, 1, None),
        ("/" + SIH + "RDAC2203.dbc", "RDAC2203.dbc", (DATA / "RDAC2203.dbc").stat().st_size, "RD", "AC", 2022, 3,
         None),
    ]
    now = datetime.datetime.now(datetime.timezone.utc)
    for modified in table.column("modified").to_pylist():
        assert abs(now - modified) < datetime.timedelta(days=1)


# (request, files published, names listed in order)
CASES = [
    # A split month: its parts, in part order, each a row.
    (dict(source_id="datasus.siasus", jurisdiction="SP", year=2020, month=3, extra_filters={"group": "PA"}),
     [SIA + "PASP2003b.dbc", SIA + "PASP2003a.dbc", SIA + "PASP2004.dbc"], ["PASP2003a.dbc", "PASP2003b.dbc"]),
    # No year: every year of the archive; places in the order asked.
    (dict(source_id="datasus.sih", jurisdiction=["RR", "AC"], month=3),
     [SIH + "RDAC0803.dbc", SIH + "RDAC2203.dbc", SIH + "RDRR2203.dbc", SIH + "RDRR2204.dbc"],
     ["RDRR2203.dbc", "RDAC0803.dbc", "RDAC2203.dbc"]),
    # Names in either case; other groups of the directory are left out.
    (dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=[1, 2]),
     [SIH + "RDAC2201.DBC", SIH + "rdac2202.dbc", SIH + "SPAC2201.dbc"], ["RDAC2201.DBC", "rdac2202.dbc"]),
    # An annual source of plain DBF files.
    (dict(source_id="datasus.sipni", jurisdiction=["RN", "AC"], year=2002), [PNI + "DPNIRN02.DBF"], ["DPNIRN02.DBF"]),
    # Nothing published: no rows, not an error.
    (dict(source_id="datasus.sih", jurisdiction="AC", year=2022), [], []),
]


@pytest.mark.parametrize("request_, published, names", CASES, ids=["split", "every-year", "case", "sipni", "none"])
def test_the_files_a_request_wants_that_the_server_has(servers, request_, published, names):
    primary, _ = servers
    for path in published:
        primary.publish(path, content=NOT_A_DBC)
    assert listed(**request_).column("name").to_pylist() == names


def test_a_split_month_names_its_parts(servers):
    primary, _ = servers
    for name in ["PASP2003a.dbc", "PASP2003b.dbc"]:
        primary.publish(SIA + name, content=NOT_A_DBC)
    table = listed("datasus.siasus", jurisdiction="SP", year=2020, month=3, extra_filters={"group": "PA"})
    assert rows(table, "group", "month", "part") == [("PA", 3, "a"), ("PA", 3, "b")]


def test_an_annual_source_has_no_month(servers):
    primary, _ = servers
    primary.publish(PNI + "DPNIRN02.DBF", content=(DATA / "DPNIRN02.DBF").read_bytes())
    assert rows(listed("datasus.sipni", jurisdiction="RN", year=2002), "group", "year", "month", "part") == [
        ("DPNI", 2002, None, None)]


def test_a_server_that_does_not_answer_is_unavailable(servers):
    primary, _ = servers
    primary.stall()
    try:
        with pytest.raises(vantora.SourceUnavailable):
            vantora.Engine(timeout=1, max_retries=0).list_files("datasus.sih", jurisdiction="AC", year=2022)
    finally:
        primary.resume()
