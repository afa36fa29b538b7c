"""The module's exception classes and the argument refusals that need no server."""
import numpy as np
import pytest

import vantora

ERROR_CLASSES = ["InvalidRequest", "FileNotPublished", "SourceUnavailable", "CorruptPayload"]


def test_every_error_class_is_a_vantora_error_and_a_value_error():
    assert issubclass(vantora.VantoraError, ValueError)
    assert vantora.VantoraError.__module__ == "vantora"
    for name in ERROR_CLASSES:
        cls = getattr(vantora, name)
        assert cls.__bases__ == (vantora.VantoraError,), name
        assert cls.__module__ == "vantora"
        assert cls.__doc__
    # Siblings: a program that catches one never catches another by accident.
    for name in ERROR_CLASSES:
        for other in ERROR_CLASSES:
            assert issubclass(getattr(vantora, name), getattr(vantora, other)) == (name == other)


@pytest.mark.parametrize(
    "call, error_class, text",
    [
        (lambda: vantora.Engine().fetch("nao.existe"), vantora.InvalidRequest,
         "Recurso não encontrado: Fonte 'nao.existe' não registrada"),
        (lambda: vantora.Engine().vital_statistics.fetch("SIMX"), vantora.InvalidRequest,
         "Fonte vital desconhecida 'SIMX'. Use 'SIM' ou 'SINASC'"),
        (lambda: vantora.harmonize_ibge_code("35503"), vantora.InvalidRequest,
         "Erro de validação ou esquema: Código IBGE possui tamanho inválido (5), esperado 6 ou 7 dígitos"),
    ],
    ids=["unregistered source", "unknown vital source", "malformed code"],
)
def test_requests_the_engine_cannot_serve_are_invalid_requests(call, error_class, text):
    with pytest.raises(error_class) as raised:
        call()
    assert raised.value.args == (text,)


# Each call names an integer argument given a bool; the source id is unregistered, so a
# bool that slipped through would end in "não registrada" instead of the TypeError.
@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda e: e.fetch("nao.existe", year=True), "year"),
        (lambda e: e.fetch("nao.existe", month=np.True_), "month"),
        (lambda e: e.fetch("nao.existe", assign_h3=False), "assign_h3"),
        (lambda e: e.hospital_morbidity.fetch(year=True), "year"),
        (lambda e: e.hospital_morbidity.fetch(years=[2020, True]), "years"),
        (lambda e: e.vital_statistics.fetch("X", month=True), "month"),
        (lambda e: e.notifications.fetch(year=np.bool_(False)), "year"),
        (lambda e: e.global_climate.fetch_reanalysis(year=True), "year"),
        (lambda e: e.validate_biological_consistency("O80", "F", True), "age_years"),
        (lambda e: vantora.compute_apvp([30, True]), "ages"),
        (lambda e: vantora.compute_apvp([30], cutoff_age=True), "cutoff_age"),
        (lambda e: vantora.latlng_to_h3(-15.0, -47.0, True), "resolution"),
        (lambda e: vantora.latlng_to_s2(-15.0, -47.0, level=np.True_), "level"),
        (lambda e: vantora.s2_cell_to_coord(True), "cell_id"),
    ],
)
def test_a_bool_is_not_an_integer_argument(call, argument):
    with pytest.raises(TypeError) as raised:
        call(vantora.Engine())
    assert f"'{argument}' must be int, not " in str(raised.value)
