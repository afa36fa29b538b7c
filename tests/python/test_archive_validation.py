"""Every argument of a DATASUS archive request is checked before any connection: a bad
value raises InvalidRequest at once, with no server anywhere."""
import time

import pytest

import vantora

SIH = "datasus.sih"

# (call on an engine, words the message must hold)
BAD = [
    (lambda e: e.fetch(SIH, jurisdiction="XX", year=2022, month=3), "'XX' não é uma UF"),
    (lambda e: e.fetch(SIH, jurisdiction=["AC", "zz"], year=2022), "'zz' não é uma UF"),
    (lambda e: e.fetch(SIH, jurisdiction="AC,RR", year=2022), "uma UF por item"),
    (lambda e: e.fetch(SIH, jurisdiction="BR", year=2022), "não tem arquivo nacional"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=2022, month=13), "Valores válidos: 1 a 12"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=2022, month=[3, 0]), "Valores válidos: 1 a 12"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=1980), "1980 fora do acervo"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=range(2020, 2020)), "nenhum ano informado"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=2022, extra_filters={"colour": "x"}), "chave 'colour'"),
    (lambda e: e.fetch(SIH, jurisdiction="AC", year=2022, extra_filters={"group": "QQ"}), "'QQ' não é um grupo"),
    (lambda e: e.fetch("datasus.sim", jurisdiction="RR", year=2022, month=3), "publicado por ano"),
    (lambda e: e.fetch("datasus.sinan", year=2021, extra_filters={"disease": "NOPE"}), "não é uma doença"),
    (lambda e: e.fetch("datasus.siasus", jurisdiction="RR", year=2008, month=12,
                       extra_filters={"group": "PA", "sub_system": "BI"}), "valores diferentes"),
    (lambda e: e.fetch("global.who_gho", jurisdiction=["BRA", "ARG"], year=2022), "informe um só valor"),
    (lambda e: e.hospital_morbidity.fetch(jurisdiction="XX", years=[2022]), "'XX' não é uma UF"),
    (lambda e: e.hospital_morbidity.fetch(jurisdiction="AC", year=2022, month=13), "1 a 12"),
    (lambda e: e.vital_statistics.fetch("SINASC", jurisdiction="AP", year=2019, month=2), "publicado por ano"),
    (lambda e: e.notifications.fetch("NOPE", year=2021), "não é uma doença"),
    (lambda e: e.list_files(SIH, jurisdiction="XX", year=2022), "'XX' não é uma UF"),
    (lambda e: e.list_files(SIH, jurisdiction="AC", year=1980), "1980 fora do acervo"),
    (lambda e: e.list_files(SIH, jurisdiction="AC", month=13), "Valores válidos: 1 a 12"),
    (lambda e: e.list_files("datasus.sipni", jurisdiction="RN", month=3), "publicado por ano"),
    (lambda e: e.list_files(SIH, extra_filters={"colour": "x"}), "chave 'colour'"),
    (lambda e: e.list_files("global.who_gho"), "não tem acervo DATASUS"),
    (lambda e: e.list_files("datasus.nada"), "não tem acervo DATASUS"),
]


@pytest.mark.parametrize("call, words", BAD, ids=[words for _, words in BAD])
def test_a_bad_argument_is_refused_before_any_connection(call, words):
    engine = vantora.Engine()
    started = time.perf_counter()
    with pytest.raises(vantora.InvalidRequest, match=words):
        call(engine)
    assert time.perf_counter() - started < 0.1


# Arguments of the wrong type are refused by the argument parser, also at once.
WRONG_TYPES = [
    dict(jurisdiction=12), dict(jurisdiction=[b"AC"]), dict(year="2022"), dict(year=[2022.0]),
    dict(year=True), dict(month=[True]), dict(strict="yes"), dict(progress="yes"), dict(progress=1),
]


@pytest.mark.parametrize("arguments", WRONG_TYPES, ids=repr)
def test_a_value_of_the_wrong_type_is_a_type_error(arguments):
    with pytest.raises(TypeError):
        vantora.Engine().fetch(SIH, **arguments)


def test_strict_is_keyword_only():
    with pytest.raises(TypeError):
        vantora.Engine().fetch(SIH, "AC", 2022, 3, True, None, False, None, True)


@pytest.mark.parametrize("connections", [0, -1, 256, 1.5])
def test_connections_per_host_is_a_small_positive_int(connections):
    with pytest.raises(TypeError):
        vantora.Engine(connections_per_host=connections)
