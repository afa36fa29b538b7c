"""Deaths (SIM), live births (SINASC) and notifications (SINAN) end to end, and the
domain accessors: the unchanged engine against real FTP servers standing in for the
DATASUS hosts, with the real bundled files, every canonical value checked against the
raw records as pyreaddbc and dbfread read them."""
import datetime
import hashlib
import json
import tempfile
from pathlib import Path

import pytest

import vantora
from datasus_servers import DATA
from five_year_bands import five_year_band

FTP = "ftp://ftp.datasus.gov.br/"
SIH_DIR = "dissemin/publicos/SIHSUS/200801_/Dados/"
EPOCH = datetime.date(1970, 1, 1)
SEX = {"1": "M", "M": "M", "2": "F", "F": "F"}
RACE = {"1": "Branca", "2": "Preta", "3": "Amarela", "4": "Parda", "5": "Indígena"}

SIM_COLUMNS = [
    "record_id", "country_iso3", "jurisdiction_code", "h3_index_res8", "event_date",
    "underlying_cause_icd10", "underlying_cause_icd11", "age_years", "age_days", "age_band", "sex",
    "race_ethnicity", "maternal_death",
]
SINASC_COLUMNS = [
    "record_id", "country_iso3", "jurisdiction_code", "h3_index_res8", "birth_date",
    "birth_weight_grams", "gestational_weeks", "apgar_1min", "apgar_5min", "sex", "race_ethnicity",
    "mother_age_years", "delivery_type", "congenital_anomaly",
]
SINAN_COLUMNS = [
    "notification_id", "disease_code", "notification_date", "symptom_onset_date",
    "patient_municipality", "notification_municipality", "h3_index_res8", "age_years", "age_days",
    "age_band", "sex", "diagnostic_criterion", "case_classification", "closure_outcome",
]
DAYS_IN_YEAR = 365


def raw_records(name):
    """The live records of a bundled .dbc file as trimmed text, read by pyreaddbc and dbfread."""
    from dbfread import DBF
    from pyreaddbc import dbc2dbf

    with tempfile.TemporaryDirectory() as scratch:
        dbf = Path(scratch) / "table.dbf"
        dbc2dbf(str(DATA / name), str(dbf))
        table = DBF(str(dbf), encoding="cp1252", raw=True)
        return [{key: value.decode("cp1252").strip() for key, value in record.items()} for record in table]


def municipality(text):
    try:
        return vantora.harmonize_ibge_code(text)
    except ValueError:
        return "0000000"


def ddmmyyyy(text):
    try:
        return datetime.date(int(text[4:]), int(text[2:4]), int(text[:2])) if len(text) == 8 else EPOCH
    except ValueError:
        return EPOCH


def dbf_date(text):
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:])) if text else None


def unsigned_below(text, limit):
    digits = text[1:] if text.startswith("+") else text
    return int(digits) if digits.isdigit() and int(digits) < limit else None


def age_from_code(code):
    if len(code.encode()) != 3:
        return None
    amount = unsigned_below(code[1:], 100) or 0
    return {"4": amount, "5": 100 + amount}.get(code[0], 0)


def days_under_a_year(unit, amount):
    """Days of an age under one year: minutes, hours, days, or months of 30.4375 days."""
    days = {"0": 0, "1": amount // 24, "2": amount, "3": amount * 487 // 16}.get(unit)
    return days if days is not None and days < DAYS_IN_YEAR else None


def age_days_from_code(code):
    return days_under_a_year(code[0], int(code[1:])) if len(code) == 3 and code[1:].isdigit() else None


def is_maternal(cause):
    """ICD-10 O00-O95, O98-O99, A34 and F53; late maternal deaths (O96, O97) are not."""
    category = cause[:3]
    return "O00" <= category <= "O95" or "O98" <= category <= "O99" or category in ("A34", "F53")


def sinan_age(code):
    """NU_IDADE_N: a unit digit (1 hours, 2 days, 3 months, 4 years), then the amount."""
    if code is None or not 1000 <= code <= 4999:
        return None, None
    unit, amount = str(code // 1000), code % 1000
    if unit == "4":
        return amount, None
    days = days_under_a_year(unit, amount)
    if days is not None:
        return 0, days
    return {"1": amount // 24 // DAYS_IN_YEAR, "2": amount // DAYS_IN_YEAR, "3": amount // 12}[unit], None


def expected_sim(i, raw, stem):
    return {
        "record_id": raw.get("NUMERODO") or f"SIM_{stem}_{i}",
        "country_iso3": "BRA",
        "jurisdiction_code": municipality(raw["CODMUNRES"]),
        "h3_index_res8": None,
        "event_date": ddmmyyyy(raw["DTOBITO"]),
        "underlying_cause_icd10": raw["CAUSABAS"] or "R99",
        "underlying_cause_icd11": None,
        "age_years": age_from_code(raw["IDADE"]) if raw["IDADE"] else None,
        "age_days": age_days_from_code(raw["IDADE"]),
        "age_band": five_year_band(age_from_code(raw["IDADE"]) if raw["IDADE"] else None),
        "sex": SEX.get(raw["SEXO"], "U"),
        "race_ethnicity": RACE.get(raw["RACACOR"]),
        "maternal_death": is_maternal(raw["CAUSABAS"]),
    }


def expected_sinasc(i, raw, stem):
    return {
        "record_id": raw.get("NUMERODN") or f"SINASC_{stem}_{i}",
        "country_iso3": "BRA",
        "jurisdiction_code": municipality(raw["CODMUNRES"]),
        "h3_index_res8": None,
        "birth_date": ddmmyyyy(raw["DTNASC"]),
        "birth_weight_grams": unsigned_below(raw["PESO"], 65536),
        "gestational_weeks": unsigned_below(raw["SEMAGESTAC"], 256),
        "apgar_1min": unsigned_below(raw["APGAR1"], 256),
        "apgar_5min": unsigned_below(raw["APGAR5"], 256),
        "sex": SEX.get(raw["SEXO"], "U"),
        "race_ethnicity": RACE.get(raw["RACACOR"]),
        "mother_age_years": unsigned_below(raw["IDADEMAE"], 256),
        "delivery_type": {"1": "Vaginal", "2": "Cesáreo"}.get(raw["PARTO"]),
        "congenital_anomaly": raw["IDANOMAL"] == "1",
    }


def expected_sinan(i, raw, stem):
    years, days = sinan_age(int(raw["NU_IDADE_N"]) if raw["NU_IDADE_N"] else None)
    return {
        "notification_id": raw.get("NU_NOTIFIC") or f"SINAN_{stem}_{i}",
        "disease_code": raw["ID_AGRAVO"] or "A90",
        "notification_date": dbf_date(raw["DT_NOTIFIC"]) or EPOCH,
        "symptom_onset_date": dbf_date(raw["DT_SIN_PRI"]),
        "patient_municipality": municipality(raw["ID_MN_RESI"]),
        "notification_municipality": municipality(raw["ID_MUNICIP"]),
        "h3_index_res8": None,
        "age_years": years,
        "age_days": days,
        "age_band": five_year_band(years),
        "sex": raw["CS_SEXO"] or "U",
        "diagnostic_criterion": raw["CRITERIO"] or None,
        "case_classification": raw["CLASSI_FIN"] or None,
        "closure_outcome": raw["EVOLUCAO"] or None,
    }


def manifest_of(wrapper, tmp_path):
    path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(path))
    return json.loads(path.read_text(encoding="utf-8"))["sources"][0]


def expect_rows_match(wrapper, name, expected_row, columns):
    records = raw_records(name)
    assert wrapper.num_rows == len(records)
    assert wrapper.column_names() == columns
    table = wrapper.to_pyarrow().to_pydict()
    mismatches = []
    stem = name.split(".")[0]
    for i, raw in enumerate(records):
        want = expected_row(i, raw, stem)
        got = {column: table[column][i] for column in columns}
        if got != want:
            mismatches.append((i, got, want))
    assert not mismatches[:3]
    return table


# ---- the real files ---------------------------------------------------------------------

def test_deaths_of_roraima_2022(servers, tmp_path):
    primary, _ = servers
    primary.publish("DORR2022.dbc")
    wrapper = vantora.Engine().fetch("datasus.sim", jurisdiction="RR", year=2022)
    table = expect_rows_match(wrapper, "DORR2022.dbc", expected_sim, SIM_COLUMNS)
    assert wrapper.num_rows == 3198
    # Every death is dated in 2022: none fell back to 1970-01-01.
    assert {date.year for date in table["event_date"]} == {2022}
    assert sum(age is not None and age >= 100 for age in table["age_years"]) == 21
    # No DO layout has a maternal-death flag: the underlying cause tells.
    assert sum(table["maternal_death"]) == 19
    assert sum(days is not None for days in table["age_days"]) == 233
    assert manifest_of(wrapper, tmp_path)["uri"] == FTP + "dissemin/publicos/SIM/CID10/DORES/DORR2022.dbc"


def test_births_of_amapa_2019_by_source_name_in_any_case(servers, tmp_path):
    primary, _ = servers
    primary.publish("DNAP2019.dbc")
    wrapper = vantora.Engine().vital_statistics.fetch(source="sinasc", jurisdiction="AP", year=2019)
    table = expect_rows_match(wrapper, "DNAP2019.dbc", expected_sinasc, SINASC_COLUMNS)
    assert wrapper.num_rows == 15356
    assert {date.year for date in table["birth_date"]} == {2019}
    assert table["delivery_type"].count(None) == 4
    assert manifest_of(wrapper, tmp_path)["uri"] == (
        FTP + "dissemin/publicos/SINASC/1996_/Dados/DNRES/DNAP2019.dbc")


def test_deaths_through_the_vital_statistics_accessor(servers):
    primary, _ = servers
    primary.publish("DORR2022.dbc")
    wrapper = vantora.Engine().vital_statistics.fetch("sIm", "RR", 2022)
    assert wrapper.num_rows == 3198
    assert wrapper.column_names() == SIM_COLUMNS


def test_hantavirus_with_a_lower_case_disease(servers, tmp_path):
    primary, _ = servers
    primary.publish("HANTBR20.dbc")
    wrapper = vantora.Engine().notifications.fetch(disease="hant", year=2020)
    expect_rows_match(wrapper, "HANTBR20.dbc", expected_sinan, SINAN_COLUMNS)
    assert wrapper.num_rows == 516
    assert manifest_of(wrapper, tmp_path)["uri"] == FTP + "dissemin/publicos/SINAN/DADOS/PRELIM/HANTBR20.dbc"


def test_zika_with_six_digit_municipality_codes(servers):
    primary, _ = servers
    primary.publish("ZIKABR21.dbc")
    wrapper = vantora.Engine().fetch("datasus.sinan", year=2021, extra_filters={"disease": "ZIKA"})
    table = expect_rows_match(wrapper, "ZIKABR21.dbc", expected_sinan, SINAN_COLUMNS)
    assert wrapper.num_rows == 19090
    assert all(len(code) == 7 for code in table["notification_municipality"])
    assert table["sex"].count("I") == 5


def test_unknown_vital_source_is_refused_before_any_download(servers, capfd):
    with pytest.raises(ValueError) as raised:
        vantora.Engine().vital_statistics.fetch(source="sinan")
    assert str(raised.value) == "Fonte vital desconhecida 'SINAN'. Use 'SIM' ou 'SINASC'"
    assert capfd.readouterr().out == ""


# ---- hospital morbidity over several years -------------------------------------------------

def publish_sih(primary, bundled, file_name):
    primary.publish(SIH_DIR + file_name, content=(DATA / bundled).read_bytes())


def test_several_years_concatenate_in_order_with_the_last_manifest(servers, tmp_path):
    primary, _ = servers
    publish_sih(primary, "RDAC2203.dbc", "RDAC2201.dbc")
    publish_sih(primary, "RDRR9504.dbc", "RDAC2301.dbc")
    engine = vantora.Engine()
    first = engine.hospital_morbidity.fetch(jurisdiction="AC", year=2022, month=1).to_pyarrow()
    second = engine.hospital_morbidity.fetch(jurisdiction="AC", year=2023, month=1).to_pyarrow()
    assert first.num_rows == 4185 and second.num_rows == 586

    wrapper = engine.hospital_morbidity.fetch(jurisdiction="AC", years=[2022, 2023], month=1)
    both = wrapper.to_pyarrow()
    assert both.num_rows == 4185 + 586
    assert both.slice(0, 4185).equals(first)
    assert both.slice(4185).equals(second)
    uri = FTP + SIH_DIR + "RDAC2301.dbc"
    manifest = manifest_of(wrapper, tmp_path)
    assert manifest["uri"] == uri
    # The last year's payload: the bytes the server sent for RDAC2301.dbc.
    assert manifest["sha256_raw_payload"] == hashlib.sha256((DATA / "RDRR9504.dbc").read_bytes()).hexdigest()


def test_a_repeated_year_gives_its_rows_twice(servers):
    primary, _ = servers
    publish_sih(primary, "RDAC2203.dbc", "RDAC2201.dbc")
    batch = vantora.Engine().hospital_morbidity.fetch(jurisdiction="AC", years=[2022, 2022]).to_pyarrow()
    assert batch.num_rows == 2 * 4185
    assert batch.slice(0, 4185).equals(batch.slice(4185))


def test_no_years_behaves_like_a_plain_fetch_of_2024(servers, tmp_path):
    primary, _ = servers
    publish_sih(primary, "RDAC2203.dbc", "RDAC2401.dbc")
    engine = vantora.Engine()
    plain = engine.hospital_morbidity.fetch(jurisdiction="AC", month=1)
    empty = engine.hospital_morbidity.fetch(jurisdiction="AC", month=1, years=[])
    assert empty.num_rows == plain.num_rows == 4185
    assert empty.to_pyarrow().equals(plain.to_pyarrow())
    assert manifest_of(empty, tmp_path)["uri"] == FTP + SIH_DIR + "RDAC2401.dbc"


def test_a_missing_later_year_ends_the_call_with_its_error(servers):
    primary, _ = servers
    publish_sih(primary, "RDAC2203.dbc", "RDAC2201.dbc")
    with pytest.raises(ValueError, match="^Fonte degradada .*'datasus.sih'"):
        vantora.Engine().hospital_morbidity.fetch(jurisdiction="AC", years=[2022, 2023], month=1)


def test_years_as_text_is_refused():
    with pytest.raises(TypeError):
        vantora.Engine().hospital_morbidity.fetch(years="2023")
