#!/usr/bin/env bash
# Checks the built extension against the lowest and the highest pyarrow 26.x that the
# package index offers: the extension links the Arrow C++ libraries of the pyarrow wheel,
# and the package accepts any pyarrow >=26,<27 at run time.
#
# For each version: a virtual environment (reusing the machine's other packages) gets
# that pyarrow and the package installed as a wheel lays it out, so the extension loads
# the Arrow libraries of that pyarrow; then the zero-copy exports and the Parquet writer
# run end to end against the DATASUS stand-ins. Last, the package alone in an environment
# that takes pyarrow from the machine's site-packages: the package then loads the Arrow
# libraries from there.
# Usage: scripts/check_pyarrow_range.sh [BUILD_DIR]   (default: build, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

versions=$(python3 -m pip index versions pyarrow 2>/dev/null | sed -n 's/^Available versions: //p' |
  tr ',' '\n' | tr -d ' ' | grep '^26\.' | sort -V)
if [ -z "$versions" ]; then
  echo "no pyarrow 26.x on the package index" >&2
  exit 1
fi
lowest=$(head -n 1 <<<"$versions")
highest=$(tail -n 1 <<<"$versions")

for version in $(printf '%s\n%s\n' "$lowest" "$highest" | sort -u) machine; do
  echo "== pyarrow $version"
  venv="$build/pyarrow-$version"
  [ -x "$venv/bin/python" ] || python3 -m venv --system-site-packages "$venv"
  if [ "$version" = machine ]; then
    version=$(python3 -c "import pyarrow; print(pyarrow.__version__)")
    pyarrow_site=$(python3 -c "import os, pyarrow; print(os.path.dirname(os.path.dirname(pyarrow.__file__)))")
  else
    # Into the environment itself, even when the machine already has that version.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check --no-deps --ignore-installed "pyarrow==$version"
    pyarrow_site=
  fi
  site=$("$venv/bin/python" -c "import sysconfig; print(sysconfig.get_paths()['platlib'])")
  rm -rf "$site/vantora"  # what an earlier install left
  cmake --install "$build" --prefix "$site" >/dev/null
  # The installed package, that pyarrow, and one copy of libarrow: the one of that pyarrow.
  "$venv/bin/python" - "$version" "$site" "${pyarrow_site:-$site}" <<'PY'
import sys
import vantora  # before pyarrow: the package must find the Arrow libraries itself
import pyarrow

version, site, pyarrow_site = sys.argv[1:4]
assert pyarrow.__version__ == version, pyarrow.__version__
assert vantora.__file__.startswith(site + "/"), vantora.__file__
assert pyarrow.__file__.startswith(pyarrow_site + "/"), pyarrow.__file__
with open("/proc/self/maps") as maps:
    loaded = {line.split()[-1] for line in maps if "libarrow.so" in line}
assert loaded and all(path.startswith(pyarrow_site + "/pyarrow/") for path in loaded), loaded
print(f"vantora {vantora.__version__} with pyarrow {version}: {sorted(loaded)}")
PY
  env -u PYTHONPATH VANTORA_REQUIRE_E2E=1 bash scripts/in_datasus_netns.sh "$venv/bin/python" -m pytest -q \
    -p no:cacheprovider tests/python/e2e/test_wrapper.py tests/python/e2e/test_wrapper_outputs.py
done
