"""The examples in the docstrings of Engine, the accessors and the wrapper run as written,
against the DATASUS stand-ins serving the files they name."""
import inspect

import pytest

from docstrings import public_entries, run_examples
import vantora

ENTRIES = {name: entry for name, entry in public_entries(vantora) if not inspect.isbuiltin(entry)}


@pytest.fixture(scope="module")
def globs(datasus, wrapper):
    primary, _ = datasus
    for name in ["DNAP2019.dbc", "ZIKABR21.dbc"]:  # beside the wrapper's RDAC2203.dbc
        primary.publish(name)
    return {"vantora": vantora, "motor": vantora.Engine(), "lote": wrapper}


@pytest.mark.parametrize("name", sorted(ENTRIES))
def test_examples_run(name, globs, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # examples that write files write them here
    failures = run_examples(name, ENTRIES[name], globs)
    assert failures == "", failures
