#!/usr/bin/env bash
# One clang build with AddressSanitizer, UndefinedBehaviorSanitizer and fuzzing
# coverage: the C++ tests and the libFuzzer harnesses both come out of it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-sanitize}
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" -DVANTORA_SANITIZE=ON \
  -DVANTORA_BUILD_FUZZ=ON -DVANTORA_BUILD_TESTS=ON -DVANTORA_BUILD_PYTHON=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
