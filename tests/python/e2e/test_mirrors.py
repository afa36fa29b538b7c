"""The secondary DATASUS server as a mirror, end to end: the unchanged engine against
real FTP servers standing in for the DATASUS hosts, the primary lacking the file and
the secondary serving the source's own file, or another dataset's real file under the
name the source asks for."""
import pytest

import vantora
from datasus_servers import DATA

SIM_DIR = "dissemin/publicos/SIM/CID10/DORES/"
SIH_DIR = "dissemin/publicos/SIHSUS/200801_/Dados/"
CONNECTED = "✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload..."
SIM_COLUMNS = [
    "record_id", "country_iso3", "jurisdiction_code", "h3_index_res8", "event_date",
    "underlying_cause_icd10", "underlying_cause_icd11", "age_years", "age_days", "age_band", "sex", "race_ethnicity",
    "maternal_death",
]
SIH_COLUMNS = [
    "record_id", "municipality_residence", "municipality_hospital", "admission_date",
    "discharge_date", "length_of_stay_days", "main_diagnosis_icd10", "secondary_diagnosis_icd10",
    "procedure_sigtap", "total_paid_amount", "icu_days", "death_outcome", "age_years", "age_days", "age_band", "sex", "is_csap",
]
DEATHS = ("datasus.sim", dict(jurisdiction="RR", year=2022), SIM_DIR + "DORR2022.dbc")
ADMISSIONS = ("datasus.sih", dict(jurisdiction="AC", year=2022, month=3), SIH_DIR + "RDAC2203.dbc")


@pytest.mark.parametrize("wanted, served, columns, rows", [
    (DEATHS, "DORR2022.dbc", SIM_COLUMNS, 3198),
    (ADMISSIONS, "RDAC2203.dbc", SIH_COLUMNS, 4185),
], ids=["deaths", "admissions"])
def test_the_mirrors_own_file_comes_back_in_the_canonical_schema(servers, capfd, wanted, served, columns, rows):
    source_id, params, path = wanted
    _, secondary = servers
    secondary.publish(path, content=(DATA / served).read_bytes())
    wrapper = vantora.Engine().fetch(source_id, **params)
    assert wrapper.column_names() == columns
    assert wrapper.num_rows == rows
    assert capfd.readouterr().out.splitlines()[-1] == CONNECTED


@pytest.mark.parametrize("wanted, served", [
    (DEATHS, "DNAP2019.dbc"),    # births share residence, sex and colour with deaths
    (DEATHS, "RDAC2203.dbc"),
    (ADMISSIONS, "DORR2022.dbc"),
], ids=["births-as-deaths", "admissions-as-deaths", "deaths-as-admissions"])
def test_another_datasets_file_on_the_mirror_is_not_served(servers, capfd, wanted, served):
    source_id, params, path = wanted
    _, secondary = servers
    secondary.publish(path, content=(DATA / served).read_bytes())
    with pytest.raises(ValueError) as raised:
        vantora.Engine().fetch(source_id, **params)
    text = str(raised.value)
    assert text.startswith(f"Fonte degradada (dados stale do cache local): A fonte oficial '{source_id}' está "
                           "temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: ")
    # The primary's own failure is shown: it lacks the file.
    assert path.rsplit("/", 1)[1] in text
    assert CONNECTED in capfd.readouterr().out
