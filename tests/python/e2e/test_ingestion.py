"""Ingestion end to end: the unchanged engine against real FTP servers standing in
for the DATASUS hosts, with the real bundled files."""
import hashlib
import json
import threading
import time

import pytest

import vantora
from datasus_servers import DATA
from five_year_bands import five_year_band

SIH_URI = "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc"
SIH_COLUMNS = [
    "record_id", "municipality_residence", "municipality_hospital", "admission_date",
    "discharge_date", "length_of_stay_days", "main_diagnosis_icd10", "secondary_diagnosis_icd10",
    "procedure_sigtap", "total_paid_amount", "icu_days", "death_outcome", "age_years", "age_days", "age_band", "sex",
    "is_csap",
]
SECONDARY_DIAGNOSIS_FIELDS = ["DIAG_SECUN"] + [f"DIAGSEC{i}" for i in range(1, 10)]


def first_real_code(text):
    """The first secondary diagnosis that is a code: DIAG_SECUN is zero-filled since 2015."""
    codes = (text[field] for field in SECONDARY_DIAGNOSIS_FIELDS)
    return next((code for code in codes if code.strip("0")), None)


def age_in_years(unit, amount):
    """COD_IDADE: 2 days, 3 months, 4 years, 5 a hundred years and more."""
    return {"2": amount // 365, "3": amount // 12, "4": amount, "5": 100 + amount}.get(unit)
DEGRADED_PREFIX = ("Fonte degradada (dados stale do cache local): A fonte oficial '{}' está "
                   "temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: ")
DEGRADED_SUFFIX = ("\nSugestão: O serviço governamental pode estar instável. Tente novamente em "
                   "alguns instantes.")


def fetch_sih(engine=None, **extra):
    engine = engine or vantora.Engine()
    return engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3, **extra)


def raw_records(name):
    """The live records of a bundled .dbc file, read by the tools Python users use today."""
    import tempfile
    from pathlib import Path

    from dbfread import DBF
    from pyreaddbc import dbc2dbf

    with tempfile.TemporaryDirectory() as scratch:
        dbf = Path(scratch) / "table.dbf"
        dbc2dbf(str(DATA / name), str(dbf))
        return list(DBF(str(dbf), encoding="cp1252", char_decode_errors="replace", raw=True))


def test_primary_server_serves_the_canonical_batch(servers, tmp_path):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    wrapper = fetch_sih()
    records = raw_records("RDAC2203.dbc")
    assert wrapper.num_rows == len(records) > 4000
    assert wrapper.column_names() == SIH_COLUMNS

    table = wrapper.to_pyarrow().to_pydict()
    for row, record in list(enumerate(records))[:: len(records) // 7]:
        text = {key: value.decode("latin-1").strip() for key, value in record.items()}
        assert table["record_id"][row] == text["N_AIH"]
        assert table["municipality_residence"][row] == vantora.harmonize_ibge_code(text["MUNIC_RES"])
        assert table["admission_date"][row].strftime("%Y%m%d") == text["DT_INTER"]
        assert table["discharge_date"][row].strftime("%Y%m%d") == text["DT_SAIDA"]
        assert table["length_of_stay_days"][row] == int(text["DIAS_PERM"])
        assert table["main_diagnosis_icd10"][row] == text["DIAG_PRINC"]
        assert table["procedure_sigtap"][row] == text["PROC_REA"]
        assert table["total_paid_amount"][row] == pytest.approx(float(text["VAL_TOT"]))
        assert table["death_outcome"][row] == (int(text["MORTE"]) == 1)
        assert table["secondary_diagnosis_icd10"][row] == first_real_code(text)
        assert table["age_years"][row] == age_in_years(text["COD_IDADE"], int(text["IDADE"]))
        assert table["age_band"][row] == five_year_band(table["age_years"][row])
        # SIH writes female as 3; the canonical column uses the population tables' letters.
        assert table["sex"][row] == {"1": "M", "2": "F", "3": "F"}.get(text["SEXO"], "U")

    manifest_path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    assert manifest["sources"][0]["uri"] == SIH_URI
    assert manifest["pipeline_steps"] == ["download", "explode_dbc", "decode", "map"]


@pytest.mark.parametrize("steps_asked, steps_recorded", [
    ({}, ["download", "explode_dbc", "decode", "map"]),
    ({"enrich_csap": True}, ["download", "explode_dbc", "decode", "map", "csap_enrichment"]),
])
def test_the_manifest_digests_the_bytes_served_and_lists_the_steps(servers, tmp_path, steps_asked, steps_recorded):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    wrapper = fetch_sih(**steps_asked)
    manifest_path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    served = hashlib.sha256((DATA / "RDAC2203.dbc").read_bytes()).hexdigest()
    assert manifest["sources"][0]["sha256_raw_payload"] == served
    assert manifest["pipeline_steps"] == steps_recorded


def test_a_mirrors_payload_is_digested_and_named(servers, tmp_path):
    _, secondary = servers
    secondary.publish("RDAC2203.dbc")
    wrapper = fetch_sih()
    manifest_path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    assert manifest["sources"][0]["uri"] == SIH_URI
    assert manifest["sources"][0]["sha256_raw_payload"] == hashlib.sha256((DATA / "RDAC2203.dbc").read_bytes()).hexdigest()
    assert manifest["pipeline_steps"][0] == "download_mirror"


def test_secondary_mirror_serves_the_canonical_batch_when_the_primary_lacks_the_file(servers, capfd):
    _, secondary = servers
    secondary.publish("RDAC2203.dbc")
    wrapper = fetch_sih()
    lines = capfd.readouterr().out.splitlines()
    assert lines[0].startswith("ℹ [Vantora] Tentando espelho de contingência #1/2 para 'datasus.sih': https://")
    assert lines[1] == ("ℹ [Vantora] Tentando espelho de contingência #2/2 para 'datasus.sih': "
                        "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc")
    assert lines[2] == "✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload..."
    # The mirror's file goes through the source's own mapping, as the primary's would.
    assert wrapper.column_names() == SIH_COLUMNS
    assert wrapper.num_rows == len(raw_records("RDAC2203.dbc"))


def test_unreachable_everywhere_ends_in_the_degraded_source_error(servers, capfd):
    with pytest.raises(ValueError) as raised:
        fetch_sih()
    text = str(raised.value)
    assert text.startswith(DEGRADED_PREFIX.format("datasus.sih") + "Erro no cliente de transporte: ")
    assert text.endswith(DEGRADED_SUFFIX)
    out = capfd.readouterr().out
    assert "#1/2" in out and "#2/2" in out and "✓" not in out


def test_garbage_on_a_mirror_ends_with_the_decompression_error(servers):
    _, secondary = servers
    secondary.publish("RDAC2203.dbc", content=b"this is not a dbc file at all" * 10)
    with pytest.raises(ValueError, match="^Erro de descompressão: "):
        fetch_sih()


def test_unregistered_source():
    with pytest.raises(ValueError) as raised:
        vantora.Engine().fetch("nao.existe")
    assert str(raised.value) == "Recurso não encontrado: Fonte 'nao.existe' não registrada"


def test_four_threads_ingest_in_parallel(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    engine = vantora.Engine()
    spans, failures = [], []

    def run():
        started = time.perf_counter()
        try:
            rows = fetch_sih(engine).num_rows
            spans.append((started, time.perf_counter(), rows))
        except Exception as error:  # pragma: no cover - reported below
            failures.append(error)

    threads = [threading.Thread(target=run) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures
    assert len({rows for _, _, rows in spans}) == 1
    assert max(start for start, _, _ in spans) < min(end for _, end, _ in spans)


def test_csap_enrichment_and_evaluation_on_real_admissions(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    engine = vantora.Engine()
    wrapper = fetch_sih(engine, enrich_csap=True)
    assert wrapper.column_names() == SIH_COLUMNS + ["csap_group_id", "csap_group_name"]
    table = wrapper.to_pyarrow().to_pydict()
    expected = [vantora.classify_cid10(code) for code in table["main_diagnosis_icd10"]]
    assert table["csap_group_id"] == expected
    assert table["is_csap"] == [group is not None for group in expected]
    csap_rows = sum(group is not None for group in expected)
    assert 0 < csap_rows < wrapper.num_rows

    evaluation = engine.evaluate_csap(wrapper, reference_population=900000)
    assert list(evaluation) == [
        "total_admissions", "csap_admissions", "csap_proportion", "total_cost", "avoidable_cost",
        "avoidable_cost_proportion", "avoidable_days", "csap_rate_per_10k",
    ]
    assert evaluation["total_admissions"] == wrapper.num_rows
    assert evaluation["csap_admissions"] == csap_rows
    assert evaluation["csap_proportion"] == pytest.approx(csap_rows / wrapper.num_rows)
    assert evaluation["total_cost"] == pytest.approx(sum(table["total_paid_amount"]))
    assert evaluation["csap_rate_per_10k"] == pytest.approx(csap_rows / 900000 * 10000)
    assert engine.evaluate_csap(wrapper)["csap_rate_per_10k"] is None
    with pytest.raises(TypeError, match="wrapper"):
        engine.evaluate_csap("not a wrapper")


# Main diagnoses of April 1995 in Roraima as DATASUS wrote the ICD-9 then (six digits: a
# zero, the four-character code, one more digit) and the ICD-10 category the column takes:
# the crosswalk's one-to-one pair, or null where there is none.
ICD9_DIAGNOSES = [
    ("000906", "A09"),  # 009.0 infectious colitis
    ("049395", "J45"),  # 493.9 asthma
    ("042803", "I50"),  # 428.0 heart failure
    ("048593", None),   # 485.9 bronchopneumonia: J18 pairs with 486
    ("065099", None),   # 650 normal delivery
    ("008460", None),   # 084.6 malaria
]


def test_icd9_diagnoses_before_1998_take_their_one_to_one_icd10_category(servers):
    primary, _ = servers
    primary.publish("RDRR9504.dbc")
    wrapper = vantora.Engine().fetch("datasus.sih", jurisdiction="RR", year=1995, month=4, enrich_csap=True,
                                     columns=["DIAG_PRINC", "main_diagnosis_icd10", "is_csap"])
    table = wrapper.to_pyarrow().to_pydict()
    mapped = {}
    for raw, icd10 in zip(table["DIAG_PRINC"], table["main_diagnosis_icd10"]):
        mapped.setdefault(raw, set()).add(icd10)
    assert {raw: {icd10} for raw, icd10 in ICD9_DIAGNOSES} == {raw: mapped[raw] for raw, _ in ICD9_DIAGNOSES}
    assert sum(code is not None for code in table["main_diagnosis_icd10"]) == 74
    # The CSAP enrichment now reaches the admissions of the ICD-9 years.
    assert table["is_csap"] == [code is not None and vantora.classify_cid10(code) is not None
                                for code in table["main_diagnosis_icd10"]]
    assert any(table["is_csap"])
