"""Engine.describe: what each DATASUS source publishes, read from its archive declaration."""
import pyarrow as pa
import pytest

import vantora

from datasus_servers import DATA

# (source, periodicity, group argument, default group, a group it also has)
SOURCES = [
    ("datasus.sih", "Mensal", "group", "RD", "RJ"),
    ("datasus.sim", "Anual", "group", "DO", "DOFET"),
    ("datasus.sinasc", "Anual", "group", "DN", None),
    ("datasus.sinan", "Anual", "disease", "DENG", "ZIKA"),
    ("datasus.siasus", "Mensal", "group", "PA", "BI"),
    ("datasus.cnes", "Mensal", "group", "ST", "LT"),
    ("datasus.sipni", "Anual", "group", "DPNI", "CPNI"),
]


@pytest.mark.parametrize("source, periodicity, argument, default, other", SOURCES, ids=[s[0] for s in SOURCES])
def test_describe_names_the_eras_groups_and_places(source, periodicity, argument, default, other):
    described = vantora.Engine().describe(source)
    assert described["available"] is True
    assert described["periodicity"] == periodicity
    assert described["group_argument"] == argument
    assert described["extra_filters"][0] == argument
    codes = [group["code"] for group in described["groups"]]
    assert [g["code"] for g in described["groups"] if g["default"]] == [default]
    assert other is None or other in codes
    assert {"AC", "SP", "all"} <= set(described["jurisdictions"])
    assert described["eras"] and all(era["first_year"] >= 1979 for era in described["eras"])
    assert all(era["directory"].startswith("/dissemin/publicos/") for era in described["eras"])


def test_describe_refuses_a_source_without_an_archive():
    with pytest.raises(vantora.InvalidRequest, match="global.who_gho"):
        vantora.Engine().describe("global.who_gho")


# (source, a bundled real file of it)
READS = [("datasus.sih", "RDAC2203.dbc"), ("datasus.sim", "DORR2022.dbc"), ("datasus.siasus", "PAAP0607.dbc"),
         ("datasus.sinan", "HANTBR20.dbc"), ("datasus.cnes", "STAP0510.dbc")]


@pytest.mark.parametrize("source, bundled", READS, ids=[r[0] for r in READS])
def test_describe_gives_the_columns_a_read_returns(source, bundled):
    schema = vantora.Engine().describe(source)["schema"]
    assert isinstance(schema, pa.Schema)
    assert schema == vantora.read_dbc(DATA / bundled, source_id=source).to_pyarrow().schema
