"""Módulo Python do Vantora."""
# The package re-exports the native module vantora._vantora, in its order. That module
# links the Arrow C++ libraries of the pyarrow package, which it finds beside itself
# when both are installed in one site-packages; they are loaded here first from
# wherever pyarrow is installed (a virtual environment may take pyarrow from the
# system's site-packages), without importing pyarrow, which `import vantora` never does.
import sys as _sys


def _load_arrow_libraries() -> None:
    import ctypes
    import importlib.util
    import os

    from vantora._arrow_libraries import LIBRARIES

    spec = importlib.util.find_spec("pyarrow")
    folders = spec.submodule_search_locations if spec is not None else None
    if not folders:
        return  # importing the extension then names the library it misses
    for name in LIBRARIES:
        path = os.path.join(folders[0], name)
        if os.path.exists(path):
            ctypes.CDLL(path)


_load_arrow_libraries()
from vantora import _vantora

if hasattr(_vantora, "_package"):
    # The native module is created once per process and every import returns it; the
    # package does the same when it is imported again after leaving sys.modules.
    _sys.modules[__name__] = _vantora._package
else:
    _vantora._package = _sys.modules[__name__]
    __version__ = _vantora.__version__
    globals().update((name, value) for name, value in vars(_vantora).items() if not name.startswith("_"))
del _load_arrow_libraries
