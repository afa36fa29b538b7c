"""The installed shape of vantora: a package re-exporting the extension vantora._vantora,
shipping its type stubs, its py.typed marker and its command line beside it."""
import inspect
import subprocess
import sys
from pathlib import Path

import pytest

import vantora

PACKAGE = Path(vantora.__file__).parent


def test_the_package_re_exports_the_extension():
    from vantora import _vantora

    assert vantora.__path__ == [str(PACKAGE)]
    assert Path(_vantora.__file__).parent == PACKAGE
    # The package's own submodules (vantora.dask, once imported) are not the extension's.
    assert [name for name in vars(_vantora) if not name.startswith("_")] == \
        [name for name, value in vars(vantora).items() if not name.startswith("_") and not inspect.ismodule(value)]
    assert all(getattr(vantora, name) is value for name, value in vars(_vantora).items() if not name.startswith("_"))


@pytest.mark.parametrize("name", ["__init__.py", "__init__.pyi", "py.typed", "__main__.py", "_cli.py",
                                  "_arrow_libraries.py", "dask.py"])
def test_files_beside_the_extension(name):
    assert (PACKAGE / name).is_file()


def test_the_arrow_libraries_named_are_those_of_the_installed_pyarrow():
    import pyarrow
    from vantora._arrow_libraries import LIBRARIES

    assert LIBRARIES == ("libarrow.so.2600", "libparquet.so.2600")
    for name in LIBRARIES:
        assert (Path(pyarrow.get_library_dirs()[0]) / name).is_file()


def test_the_command_line_loads_no_pyarrow_until_it_writes():
    code = "import sys, vantora._cli; print('pyarrow' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"


def test_importing_vantora_loads_no_dataframe_library():
    code = ("import sys, vantora; "
            "print([m for m in ('dask', 'distributed', 'pandas', 'pyarrow') if m in sys.modules])")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "[]"
