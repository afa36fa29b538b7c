"""Every public entry of the module documents itself: the one-line summary, then its
parameters (each by name), its result, its errors and an example; the examples of the
functions run as they are written."""
import inspect
import pydoc

import pytest

from docstrings import public_entries, run_examples, summary
import vantora

ENTRIES = dict(public_entries(vantora))
FUNCTIONS = [name for name, entry in ENTRIES.items() if inspect.isbuiltin(entry)]


def parameters(entry):
    if isinstance(entry, type) or not callable(entry):
        return []
    return [name for name in inspect.signature(entry).parameters if name != "self"]


def section(doc, title):
    """The text of section TITLE (a title line underlined with dashes), or None."""
    marker = f"\n{title}\n{'-' * len(title)}\n"
    if marker not in doc:
        return None
    return doc.split(marker, 1)[1].split("\n\n", 1)[0]


def test_every_public_entry_is_covered():
    assert len(FUNCTIONS) == 23
    assert {"Engine.fetch", "Engine.hospital_morbidity", "RecordBatchWrapper.write_parquet",
            "RecordBatchWrapper.num_rows", "RecordBatchWrapper.files", "RecordBatchWrapper.__arrow_c_array__",
            "GlobalClimateAccessor.fetch_reanalysis"} <= set(ENTRIES)


@pytest.mark.parametrize("name", sorted(ENTRIES))
def test_sections(name):
    entry = ENTRIES[name]
    doc = entry.__doc__
    summary(entry)
    assert section(doc, "Exemplo") is not None and "\n>>> " in "\n" + doc.split("\nExemplo\n-------\n")[1]
    names = parameters(entry)
    if names:
        described = section(doc, "Parâmetros")
        assert described is not None, name
        for parameter in names:
            assert parameter in described, (name, parameter)
        assert section(doc, "Erros") is not None and "TypeError" in doc, name
    if callable(entry) and not isinstance(entry, type):
        assert section(doc, "Retorna") is not None, name


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_examples_run(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    failures = run_examples(name, ENTRIES[name], {"vantora": vantora})
    assert failures == "", failures


def test_help_shows_the_signature_parameters_and_an_example():
    shown = pydoc.render_doc(vantora.Engine.fetch, renderer=pydoc.plaintext)
    assert "fetch(self, /, source_id, jurisdiction=None, year=2024, month=None" in shown
    for fragment in ["Executa ingestão e harmonização de uma fonte de dados de saúde.", "Parâmetros",
                     "source_id : str", "year : int, padrão 2024", "Retorna", "RecordBatchWrapper", "Erros",
                     "Exemplo", '>>> lote = motor.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)']:
        assert fragment in shown, fragment
