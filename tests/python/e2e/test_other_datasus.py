"""Outpatient production (SIA) and the establishment registry (CNES) end to end: the
unchanged engine against a real FTP server standing in for DATASUS, with the real
PAAP0607 (Amapá, July 2006) and STAP0510 (Amapá, October 2005) files, canonical values
checked against the raw records as pyreaddbc and dbfread read them."""
import datetime
import json
import tempfile
from pathlib import Path

import pytest

import vantora
from datasus_servers import DATA

EPOCH = datetime.date(1970, 1, 1)
SIA_COLUMNS = [
    "record_id", "patient_municipality", "facility_cnes", "facility_municipality", "procedure_sigtap",
    "service_date", "main_diagnosis_icd10", "quantity_produced", "total_paid_amount", "patient_sex",
    "patient_age_years",
]
CNES_COLUMNS = [
    "cnes_id", "facility_name", "jurisdiction_code", "h3_index_res8", "management_type",
    "facility_type_code", "has_emergency_care", "total_surgical_beds", "total_clinical_beds",
    "total_icu_beds_sus", "total_icu_beds_non_sus", "competence_year_month",
]


def raw_records(name):
    """The live records of a bundled .dbc file as trimmed text, read by pyreaddbc and dbfread."""
    from dbfread import DBF
    from pyreaddbc import dbc2dbf

    with tempfile.TemporaryDirectory() as scratch:
        dbf = Path(scratch) / "table.dbf"
        dbc2dbf(str(DATA / name), str(dbf))
        records = list(DBF(str(dbf), encoding="cp1252", char_decode_errors="replace", raw=True))
    return [{key: value.decode("latin-1").strip() for key, value in record.items()} for record in records]


def municipality(text):
    try:
        return vantora.harmonize_ibge_code(text)
    except ValueError:
        return "0000000"


def sample(records):
    """The first rows, the last and a spread in between."""
    return sorted({0, 1, 2, len(records) - 1, *range(0, len(records), max(1, len(records) // 9))})


def test_sia_2006_file_maps_every_record(servers, tmp_path):
    primary, _ = servers
    primary.publish("PAAP0607.dbc")
    wrapper = vantora.Engine().fetch("datasus.siasus", jurisdiction="ap", year=2006, month=7,
                                     extra_filters={"sub_system": "pa"})
    records = raw_records("PAAP0607.dbc")
    assert wrapper.num_rows == len(records) == 6481
    assert wrapper.column_names() == SIA_COLUMNS

    table = wrapper.to_pyarrow().to_pydict()
    for row in sample(records):
        raw = records[row]
        # The 2006 layout has no document id, patient municipality, SIGTAP procedure, sex
        # or age: those columns hold their defaults (generated ids name the file). Its
        # month is PA_DATREF.
        assert table["record_id"][row] == f"AMB_PAAP0607_{row}"
        assert table["patient_municipality"][row] == "0000000"
        assert table["facility_cnes"][row] == (raw["PA_CODUNI"] or "0000000")
        assert table["facility_municipality"][row] == municipality(raw["PA_UFMUN"])
        assert table["procedure_sigtap"][row] == "0000000000"
        datref = raw["PA_DATREF"]
        assert table["service_date"][row] == datetime.date(int(datref[:4]), int(datref[4:]), 1)
        assert table["main_diagnosis_icd10"][row] == (raw["PA_CIDPRI"] or None)
        quantity = raw["PA_QTDPRO"]
        assert table["quantity_produced"][row] == (int(quantity) if quantity.isdigit() else 1)
        assert table["total_paid_amount"][row] == pytest.approx(float(raw["PA_VALPRO"] or 0))
        assert table["patient_sex"][row] is None
        assert table["patient_age_years"][row] is None

    # Quantities are zero-padded text in this layout ("00022"); they are read as numbers.
    assert sum(table["quantity_produced"]) == sum(int(r["PA_QTDPRO"]) for r in records)
    assert table["facility_municipality"][0] == "1600303"

    manifest_path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    assert manifest["sources"][0]["uri"] == (
        "ftp://ftp.datasus.gov.br/dissemin/publicos/SIASUS/199407_200712/Dados/PAAP0607.dbc")


def test_cnes_2005_file_maps_every_establishment(servers):
    primary, _ = servers
    primary.publish("STAP0510.dbc")
    wrapper = vantora.Engine().fetch("datasus.cnes", jurisdiction="AP", year=2005, month=10)
    records = raw_records("STAP0510.dbc")
    assert wrapper.num_rows == len(records) == 264
    assert wrapper.column_names() == CNES_COLUMNS

    table = wrapper.to_pyarrow().to_pydict()
    for row in sample(records):
        raw = records[row]
        assert table["cnes_id"][row] == (raw["CNES"] or "0000000")
        # Names are in the register, not in ST files.
        assert table["facility_name"][row] is None
        assert table["jurisdiction_code"][row] == municipality(raw["CODUFMUN"])
        assert table["h3_index_res8"][row] is None
        assert table["management_type"][row] == (raw["TPGESTAO"] or "M")
        assert table["facility_type_code"][row] == (raw["TP_UNID"] or "00")
        assert table["has_emergency_care"][row] is (raw["URGEMERG"] == "1")
        assert table["total_surgical_beds"][row] == int(raw["QTLEITP1"] or 0)
        assert table["total_clinical_beds"][row] == int(raw["QTLEITP2"] or 0)
        # ST counts no ICU beds by SUS and non-SUS.
        for beds in ("total_icu_beds_sus", "total_icu_beds_non_sus"):
            assert table[beds][row] == 0
        assert table["competence_year_month"][row] == raw["COMPETEN"] == "200510"

    assert table["cnes_id"][:2] == ["2020769", "2021234"]
    assert set(table["management_type"]) <= {"E", "M", "D"}


def test_missing_file_without_mirrors_ends_in_the_degraded_source_error(servers, capfd):
    with pytest.raises(ValueError) as raised:
        vantora.Engine().fetch("datasus.cnes", jurisdiction="AP", year=2005, month=11)
    message = str(raised.value)
    assert message.startswith("Fonte degradada (dados stale do cache local): A fonte oficial 'datasus.cnes'")
    assert "espelho" not in capfd.readouterr().out
