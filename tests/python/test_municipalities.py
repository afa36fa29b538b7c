"""vantora.municipalities(): the DATASUS territorial table shipped with the module."""
import pytest

import vantora

COLUMNS = [
    "ibge7", "ibge6", "name", "uf", "uf_code", "status", "in_use", "capital", "legal_amazon",
    "border_strip", "mesoregion_code", "microregion_code", "health_region_code", "latitude",
    "longitude", "altitude_m", "area_km2", "year_installed", "year_extinct", "successor_ibge7",
]


@pytest.fixture(scope="module")
def table():
    return vantora.municipalities().to_pyarrow().to_pylist()


def test_every_code_of_the_published_table(table):
    wrapper = vantora.municipalities()
    assert isinstance(wrapper, vantora.RecordBatchWrapper)
    assert wrapper.column_names() == COLUMNS
    assert wrapper.num_rows == len(table) == 5652
    assert len({row["ibge7"] for row in table}) == 5652


@pytest.mark.parametrize("ibge7, name, uf", [
    ("1200401", "Rio Branco", "AC"),
    ("3550308", "São Paulo", "SP"),
    ("5300108", "Brasília", "DF"),
    ("2111300", "São Luís", "MA"),
    ("2611606", "Recife", "PE"),
    ("4205407", "Florianópolis", "SC"),
    ("5208707", "Goiânia", "GO"),
    ("1100015", "Alta Floresta D'Oeste", "RO"),
])
def test_known_municipalities_with_their_accents(table, ibge7, name, uf):
    row = next(row for row in table if row["ibge7"] == ibge7)
    assert (row["name"], row["uf"], row["ibge6"]) == (name, uf, ibge7[:6])
    assert row["status"] == "ATIVO" and row["in_use"]
    assert -34 < row["latitude"] < 6 and -74 < row["longitude"] < -28


def test_codes_in_use_end_in_their_check_digit(table):
    for row in table:
        if row["in_use"]:
            assert row["ibge7"] == row["ibge6"] + str(vantora.calculate_ibge_dv(row["ibge6"]))
            assert vantora.harmonize_ibge_code(row["ibge6"]) == row["ibge7"]


def test_codes_outside_any_uf_have_no_abbreviation(table):
    ignored = next(row for row in table if row["ibge7"] == "0000000")
    assert (ignored["uf"], ignored["status"], ignored["in_use"]) == (None, "IGNOR", False)
    assert ignored["latitude"] is None and ignored["area_km2"] is None
    assert {row["uf"] for row in table if row["in_use"]} == {
        "RO", "AC", "AM", "RR", "PA", "AP", "TO", "MA", "PI", "CE", "RN", "PB", "PE", "AL", "SE",
        "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "MS", "MT", "GO", "DF"}


def test_takes_no_argument():
    with pytest.raises(TypeError):
        vantora.municipalities("SP")
