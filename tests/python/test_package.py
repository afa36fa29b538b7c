"""The installed shape of vantora: a package whose __init__ is the extension, shipping
its type stubs, its py.typed marker and its command line beside it."""
import subprocess
import sys
from pathlib import Path

import pytest

import vantora

PACKAGE = Path(vantora.__file__).parent


def test_the_extension_is_the_package_itself():
    assert Path(vantora.__file__).name.startswith("__init__.")
    assert vantora.__spec__.submodule_search_locations == [str(PACKAGE)]
    assert vantora.__path__ == [str(PACKAGE)]


@pytest.mark.parametrize("name", ["__init__.pyi", "py.typed", "__main__.py", "_cli.py"])
def test_files_beside_the_extension(name):
    assert (PACKAGE / name).is_file()


def test_the_command_line_loads_no_pyarrow_until_it_writes():
    code = "import sys, vantora._cli; print('pyarrow' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"

