#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the C++ tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), short fuzzing runs, and the Python
# tests against the freshly built module, end to end inside a private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh

echo "== layers"
python3 scripts/check_layers.py

echo "== build (release: C++ tests and the module)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTORA_BUILD_TESTS=ON -DVANTORA_BUILD_PYTHON=ON >/dev/null
cmake --build build -j "$jobs"

echo "== C++ tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== Python tests"
PYTHONPATH="$root/build/python" VANTORA_REQUIRE_E2E=1 \
  bash scripts/in_datasus_netns.sh python3 -m pytest -q tests/python

echo "== typing (mypy --strict on a user's script and the command line; stubtest of the stubs)"
MYPYPATH="$root/build/python" python3 -m mypy --strict --cache-dir build/mypy-cache \
  tests/typing/example.py build/python/vantora/_cli.py build/python/vantora/__main__.py \
  build/python/vantora/_progress.py build/python/vantora/dask.py
PYTHONPATH="$root/build/python" MYPYPATH="$root/build/python" \
  python3 -m mypy.stubtest vantora

echo "== the module with the lowest and the highest pyarrow 26.x"
bash scripts/check_pyarrow_range.sh build

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer: C++ tests and fuzzers)"
bash scripts/build_sanitized.sh build-sanitize

echo "== C++ tests under the sanitizers"
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"

echo "== short fuzzing runs"
bash scripts/fuzz.sh 15 build-sanitize
