#!/usr/bin/env bash
# Checks the C++ files' format (.clang-format) and runs clang-tidy's fault
# checks (.clang-tidy) over them; fails on any difference or finding.
#   bash tools/lint.sh          every C++ file of the tree
#   bash tools/lint.sh --fix    reformat them in place first
# clang-tidy reads the files the native build compiles, so the Windows side
# of the seam is checked for format only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fix=false
for arg in "$@"; do
  case "$arg" in
    --all) ;;  # every file is checked; kept for scripts that ask
    --fix) fix=true ;;
    *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
  esac
done

mapfile -t files < <(git ls-files 'src/*.cc' 'src/*.h' 'tests/*.cc' 'tests/*.h' 'fuzz/*.cc' \
  'fuzz/*.h')

$fix && clang-format -i "${files[@]}"
clang-format --dry-run --Werror "${files[@]}"

# A compilation database from clang with the fuzz targets in it; configured
# only, nothing is built.
CC=clang CXX=clang++ cmake -S . -B build/lint -DBUILD_TESTING=ON -DHARDCLONE_FUZZ=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
sources=()
for file in "${files[@]}"; do
  case "$file" in
    *.cc) grep -q "\"file\": \"$top/$file\"" build/lint/compile_commands.json && sources+=("$file") ;;
  esac
done
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc 2>/dev/null || echo 2)" -n 1 clang-tidy -p build/lint --quiet 2>/dev/null
echo "lint: ${#files[@]} files formatted, ${#sources[@]} checked by clang-tidy"
