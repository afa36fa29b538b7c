#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for the given seconds,
# seeded from the real DATASUS files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORA_BUILD_FUZZ=ON -DVANTORA_BUILD_PYTHON=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for harness in build-fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$harness")
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=tests/data
  echo "-- $name (${seconds}s)"
  "$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
    "$corpus" "$seeds" 2>&1 | tail -n 3
done
