"""The module surface: import, version, docstrings, argument conversion and error texts."""
import importlib
import inspect
import subprocess
import sys
import textwrap

import pytest

from docstrings import summary
import vantora

FUNCTION_DOCS = {
    "calculate_ibge_dv": (
        "(code_6_digits)",
        "Calcula o Dígito Verificador oficial do IBGE (Módulo 10 Luhn) para um código de 6 dígitos.",
    ),
    "harmonize_ibge_code": (
        "(raw_code)",
        "Harmoniza um código municipal (de 6 ou 7 dígitos) para a representação canônica de 7 dígitos.",
    ),
}


def test_module_identity_and_version():
    assert vantora.__version__ == "0.1.0"
    assert vantora.__doc__ == "Módulo Python do Vantora."
    del sys.modules["vantora"]
    again = importlib.import_module("vantora")
    assert again is vantora


def test_import_loads_no_pyarrow_package():
    code = "import sys, vantora; print('pyarrow' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"


@pytest.mark.parametrize("then", [
    "import hashlib; assert hashlib.sha256(b'x').hexdigest().startswith('2d71')",
    "import ssl; ssl.create_default_context()",
    "import pyarrow as pa, pyarrow.parquet as pq, io; b = io.BytesIO(); pq.write_table(pa.table({'a': [1]}), b)",
])
def test_openssl_users_loaded_after_the_module_work(then):
    # The engine links the system's OpenSSL beside a Parquet library that bundles its own
    # copy; a library loaded afterwards must still get the system's functions.
    code = f"import vantora; vantora.Engine(); {then}; print('ok')"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"


def test_import_from_a_second_interpreter_is_refused():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interp = interpreters.create()
    try:
        with pytest.raises(Exception, match="ImportError"):
            interpreters.run_string(interp, "import vantora")
    finally:
        interpreters.destroy(interp)


@pytest.mark.parametrize("name", sorted(FUNCTION_DOCS))
def test_docstrings_and_text_signatures(name):
    signature, doc = FUNCTION_DOCS[name]
    function = getattr(vantora, name)
    assert summary(function) == doc
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize(
    "call, fragments",
    [
        (lambda: vantora.calculate_ibge_dv(355030), ["code_6_digits", "str", "int"]),
        (lambda: vantora.calculate_ibge_dv(None), ["code_6_digits"]),
        (lambda: vantora.calculate_ibge_dv(), ["calculate_ibge_dv", "code_6_digits", "missing"]),
        (lambda: vantora.calculate_ibge_dv("355030", "x"), ["calculate_ibge_dv", "at most 1"]),
        (lambda: vantora.harmonize_ibge_code(raw="355030"), ["harmonize_ibge_code", "'raw'"]),
        (
            lambda: vantora.harmonize_ibge_code("355030", raw_code="355030"),
            ["harmonize_ibge_code", "multiple values", "raw_code"],
        ),
        (lambda: vantora.harmonize_ibge_code(b"355030"), ["raw_code", "bytes"]),
    ],
)
def test_argument_refusals_name_the_argument(call, fragments):
    with pytest.raises(TypeError) as raised:
        call()
    for fragment in fragments:
        assert fragment in str(raised.value)


def test_ibge_functions():
    assert vantora.calculate_ibge_dv("355030") == 8
    assert vantora.calculate_ibge_dv(code_6_digits=" 330455\n") == 7
    assert vantora.harmonize_ibge_code("355030") == "3550308"
    assert vantora.harmonize_ibge_code("220191") == "2201919"
    assert vantora.harmonize_ibge_code("2201919") == "2201919"


@pytest.mark.parametrize(
    "raw, message",
    [
        ("35503", "Código IBGE possui tamanho inválido (5), esperado 6 ou 7 dígitos"),
        ("3550307", "Código IBGE '3550307' possui DV inválido. Esperado: 8, encontrado: 7"),
        ("355030X", "7º dígito do código IBGE não é numérico"),
        ("35A030", "Caractere inválido no código IBGE: 'A'"),
        ("35503ã", "Caractere inválido no código IBGE: 'Ã'"),
    ],
)
def test_validation_errors_are_value_errors_with_the_prefix(raw, message):
    with pytest.raises(ValueError) as raised:
        vantora.harmonize_ibge_code(raw)
    assert raised.value.args == ("Erro de validação ou esquema: " + message,)
    assert type(raised.value) is vantora.InvalidRequest
