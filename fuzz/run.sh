#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus/<target>. What a run learns stays in
# build/fuzz/corpus; an input that breaks a target is kept in
# build/fuzz/findings and the script fails.
#   bash fuzz/run.sh [--seconds N] [TARGET...]   (default 25 seconds each, every target)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=25
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --seconds=*) seconds=${1#--seconds=}; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "usage: $0 [--seconds N] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DHARDCLONE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_targets >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  binary=$build/fuzz/${target}_fuzz
  [ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 2; }
  mkdir -p "$build/corpus/$target" "$build/findings" "$build/logs"
  log=$build/logs/$target.log
  # Inputs stay short: the parsers read names and command lines, and a
  # short input runs many more times a second.
  if "$binary" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
      "$build/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
      grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $target: FAILED (log: $log)" >&2
    grep -E 'broken: |ERROR: |SUMMARY|Test unit written' "$log" >&2 || tail -n 20 "$log" >&2
    failed+=("$target")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz findings in: ${failed[*]}" >&2; exit 1; }
