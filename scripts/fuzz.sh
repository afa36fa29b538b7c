#!/usr/bin/env bash
# Runs each libFuzzer harness for the given seconds, seeded from the real DATASUS files
# (or from tests/fuzz/seeds/<name> where a harness has seeds of its own).
# Usage: fuzz.sh [SECONDS] [BUILD_DIR] [HARNESS...]; the build dir is made by
# build_sanitized.sh; harnesses are named without their fuzz_ prefix (dcl_decompress),
# all of them when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=${2:-build-sanitize}
shift $(($# < 2 ? $# : 2))
[ -d "$dir/tests/fuzz" ] || bash scripts/build_sanitized.sh "$dir"
shopt -s nullglob
if (($#)); then
  harnesses=()
  for name in "$@"; do
    harnesses+=("$dir/tests/fuzz/fuzz_$name")
  done
else
  harnesses=("$dir"/tests/fuzz/fuzz_*)
fi
if ((${#harnesses[@]} == 0)); then
  echo "no fuzz harness built in $dir" >&2
  exit 1
fi
for harness in "${harnesses[@]}"; do
  name=$(basename "$harness")
  [ -x "$harness" ] || { echo "no harness $name in $dir" >&2; exit 1; }
  corpus="$dir/corpus-$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=tests/data
  echo "-- $name (${seconds}s)"
  log="$dir/$name.log"
  if ! "$harness" -max_total_time="$seconds" -max_len=16384 \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name found a failure" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$log" || true
done
