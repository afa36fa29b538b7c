"""Requests over periods, places and groups: real DATASUS files published where the real
server keeps them (names in the case it writes them), fetched through the archive's eras."""
import json
import warnings

import pyarrow as pa
import pytest

import vantora

from datasus_servers import DATA

D = "dissemin/publicos/"

# (source, arguments, bundled file, where the server keeps it)
ERAS = [
    ("datasus.sih", dict(jurisdiction="RR", year=1995, month=4), "RDRR9504.dbc",
     D + "SIHSUS/199201_200712/Dados/RDRR9504.dbc"),
    ("datasus.sih", dict(jurisdiction="ac", year=2022, month=3), "RDAC2203.dbc",
     D + "SIHSUS/200801_/Dados/RDAC2203.dbc"),
    ("datasus.sim", dict(jurisdiction="PI", year=1993), "DORPI93.DBC", D + "SIM/CID9/DORES/DORPI93.DBC"),
    ("datasus.sim", dict(jurisdiction="RR", year=2022), "DORR2022.dbc", D + "SIM/CID10/DORES/DORR2022.dbc"),
    ("datasus.sinasc", dict(jurisdiction="RR", year=1994), "DNRRR94.DBC", D + "SINASC/ANT/DNRES/DNRRR94.DBC"),
    ("datasus.sinasc", dict(jurisdiction="AP", year=2019), "DNAP2019.dbc",
     D + "SINASC/1996_/Dados/DNRES/DNAP2019.dbc"),
    ("datasus.sinan", dict(year=2020, extra_filters={"disease": "HANT"}), "HANTBR20.dbc",
     D + "SINAN/DADOS/FINAIS/HANTBR20.dbc"),
    ("datasus.sinan", dict(year=2021, extra_filters={"disease": "zika"}), "ZIKABR21.dbc",
     D + "SINAN/DADOS/PRELIM/ZIKABR21.dbc"),
    ("datasus.siasus", dict(jurisdiction="RR", year=2008, month=12, extra_filters={"group": "BI"}), "BIRR0812.dbc",
     D + "SIASUS/200801_/Dados/BIRR0812.dbc"),
    ("datasus.cnes", dict(jurisdiction="RR", year=2006, month=10, extra_filters={"type": "LT"}), "LTRR0610.dbc",
     D + "CNES/200508_/Dados/LT/LTRR0610.dbc"),
    ("datasus.sipni", dict(jurisdiction="RN", year=2002), "DPNIRN02.DBF", D + "PNI/DADOS/DPNIRN02.DBF"),
    ("datasus.siasus", dict(jurisdiction="AP", year=2006, month=7), "PAAP0607.dbc",
     D + "SIASUS/199407_200712/Dados/PAAP0607.dbc"),
    # Groups beside the default one, served as copies of a file of the same system: here
    # the right file must be asked for.
    ("datasus.sih", dict(jurisdiction="AC", year=2022, month=3, extra_filters={"group": "SP"}), "RDAC2203.dbc",
     D + "SIHSUS/200801_/Dados/SPAC2203.dbc"),
    ("datasus.sim", dict(jurisdiction="BR", year=2022, extra_filters={"group": "DOFET"}), "DORR2022.dbc",
     D + "SIM/CID10/DOFET/DOFET22.dbc"),
]


@pytest.mark.parametrize("source, arguments, bundled, path", ERAS, ids=[case[2] for case in ERAS])
def test_each_era_and_group_is_read_where_datasus_keeps_it(servers, source, arguments, bundled, path):
    primary, _ = servers
    primary.publish(path, content=(DATA / bundled).read_bytes())
    wrapper = vantora.Engine().fetch(source, **arguments)
    assert wrapper.num_rows > 0
    assert wrapper.files == [{"path": "/" + path, "status": "ok", "rows": wrapper.num_rows,
                              "bytes": (DATA / bundled).stat().st_size}]


SIH = D + "SIHSUS/200801_/Dados/"
ROWS = 4185  # RDAC2203.dbc


def publish_as(primary, *names):
    for name in names:
        primary.publish(SIH + name, content=(DATA / "RDAC2203.dbc").read_bytes())


def test_a_year_without_a_month_reads_every_published_month(servers):
    primary, _ = servers
    publish_as(primary, "RDAC2201.dbc", "RDAC2203.dbc")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        wrapper = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022)
    assert wrapper.num_rows == 2 * ROWS
    statuses = [(f["path"].rsplit("/", 1)[1], f["status"]) for f in wrapper.files]
    assert statuses == [(f"RDAC22{m:02}.dbc", "ok" if m in (1, 3) else "absent") for m in range(1, 13)]
    assert all("error" in f for f in wrapper.files if f["status"] == "absent")
    assert len(caught) == 1 and "10 de 12" in str(caught[0].message) and "RDAC2212.dbc" in str(caught[0].message)
    files = wrapper.to_pyarrow().column("source_file")
    assert pa.types.is_dictionary(files.type)
    assert files.to_pylist() == ["RDAC2201.dbc"] * ROWS + ["RDAC2203.dbc"] * ROWS


def test_the_accessor_reads_every_month_of_its_years(servers):
    primary, _ = servers
    publish_as(primary, "RDAC2201.dbc", "RDAC2212.dbc")
    with pytest.warns(UserWarning):
        wrapper = vantora.Engine().hospital_morbidity.fetch(jurisdiction="AC", years=[2022])
    assert wrapper.num_rows == 2 * ROWS


def test_strict_refuses_a_year_with_absent_months(servers):
    primary, _ = servers
    publish_as(primary, "RDAC2201.dbc")
    with pytest.raises(vantora.FileNotPublished, match="11 de 12"):
        vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, strict=True)


def test_nothing_published_raises(servers):
    with pytest.raises(vantora.FileNotPublished):
        vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=[1, 2])


@pytest.mark.parametrize("connections", [1, 2, 4])
def test_several_places_and_years_keep_the_order_asked(servers, connections):
    primary, _ = servers
    publish_as(primary, "RDRR2203.dbc", "RDAC2203.dbc", "RDAC2303.dbc")
    # RR has no 2023 file: one warning, and the rows of the three files present in order.
    with pytest.warns(UserWarning, match="RDRR2303.dbc"):
        wrapper = vantora.Engine(connections_per_host=connections).fetch(
            "datasus.sih", jurisdiction=["rr", "AC"], year=range(2022, 2024), month=3)
    files = wrapper.to_pyarrow().column("source_file").to_pylist()
    assert files == ["RDRR2203.dbc"] * ROWS + ["RDAC2203.dbc"] * ROWS + ["RDAC2303.dbc"] * ROWS
    assert [f["status"] for f in wrapper.files] == ["ok", "absent", "ok", "ok"]


def test_sinan_with_a_jurisdiction_keeps_its_residents(servers):
    primary, _ = servers
    primary.publish(D + "SINAN/DADOS/PRELIM/ZIKABR21.dbc", content=(DATA / "ZIKABR21.dbc").read_bytes())
    engine = vantora.Engine()
    everyone = engine.fetch("datasus.sinan", year=2021, extra_filters={"disease": "ZIKA"}).to_pyarrow()
    residents = engine.fetch("datasus.sinan", jurisdiction="BA", year=2021,
                             extra_filters={"disease": "ZIKA"}).to_pyarrow()
    codes = everyone.column("patient_municipality").to_pylist()
    assert 0 < residents.num_rows < everyone.num_rows
    assert residents.num_rows == sum(code.startswith("29") for code in codes)
    assert all(code.startswith("29") for code in residents.column("patient_municipality").to_pylist())


SIA = D + "SIASUS/200801_/Dados/"
PA_ROWS = 6481  # PAAP0607.dbc


@pytest.mark.parametrize("months", [3, [2, 3]], ids=["the-month", "with-another"])
def test_a_month_published_in_parts_reads_every_part(servers, months):
    primary, _ = servers
    for name in ["PASP2003a.dbc", "PASP2003b.dbc", "PASP2002.dbc"]:
        primary.publish(SIA + name, content=(DATA / "PAAP0607.dbc").read_bytes())
    wrapper = vantora.Engine().fetch("datasus.siasus", jurisdiction="SP", year=2020, month=months,
                                     extra_filters={"group": "PA"})
    parts = ["PASP2003a.dbc", "PASP2003b.dbc"]
    names = parts if months == 3 else ["PASP2002.dbc"] + parts
    size = (DATA / "PAAP0607.dbc").stat().st_size
    assert wrapper.files == [{"path": "/" + SIA + name, "status": "ok", "rows": PA_ROWS, "bytes": size}
                             for name in names]
    assert wrapper.to_pyarrow().column("source_file").to_pylist() == [n for n in names for _ in range(PA_ROWS)]


def test_si_pni_doses_are_read_from_the_plain_dbf(servers, tmp_path):
    primary, _ = servers
    primary.publish(D + "PNI/DADOS/DPNIRN02.DBF", content=(DATA / "DPNIRN02.DBF").read_bytes())
    wrapper = vantora.Engine().fetch("datasus.sipni", jurisdiction="RN", year=2002)
    table = wrapper.to_pyarrow()
    assert table.num_rows == 39586
    assert sum(table.column("dose_count").to_pylist()) == 2486625
    assert {code[:2] for code in table.column("patient_municipality").to_pylist()} == {"24"}
    wrapper.export_fair_manifest(str(tmp_path / "manifest.json"))
    manifest = json.loads((tmp_path / "manifest.json").read_text(encoding="utf-8"))
    assert manifest["pipeline_steps"] == ["download", "decode", "map"]
