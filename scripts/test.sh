#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: C++ (ctest, also under ASan+UBSan),
# short fuzzing runs, and the Python tests against the freshly built module.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh

echo "== build (release, tests and module)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORA_BUILD_TESTS=ON -DVANTORA_BUILD_PYTHON=ON >/dev/null
cmake --build build -j "$jobs"

echo "== C++ tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTORA_SANITIZE=ON \
  -DVANTORA_BUILD_TESTS=ON -DVANTORA_BUILD_PYTHON=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

echo "== short fuzzing runs"
bash scripts/fuzz.sh 30

echo "== Python tests"
PYTHONPATH="$root/build/python" VANTORA_REQUIRE_E2E=1 \
  bash scripts/in_datasus_netns.sh python3 -m pytest -q tests/python
