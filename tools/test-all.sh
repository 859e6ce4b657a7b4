#!/usr/bin/env bash
# Builds every target and runs every test: the format and clang-tidy checks,
# the native build, the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded time, the walk's
# workers under ThreadSanitizer, and the Windows build (cross-compiled with
# mingw-w64) under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
bash tools/lint.sh

# GoogleTest's sources, for the cross build that compiles it for Windows.
# The package's top CMakeLists.txt is the shortest of its paths that end so.
gtest_source=$(dirname "$(dpkg -L googletest | grep '/CMakeLists.txt$' | awk '{ print length, $0 }' |
  sort -n | head -n 1 | cut -d' ' -f2-)")

run_build() {  # name, then cmake options
  local name=$1
  shift
  cmake -S . -B "build/$name" -DBUILD_TESTING=ON -DHARDCLONE_WERROR=ON "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs"
  (cd "build/$name" && ctest --output-on-failure)
}

run_build posix -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$top/tools/lsan.supp \
  run_build posix-sanitize -DCMAKE_BUILD_TYPE=Debug -DHARDCLONE_SANITIZE=ON
bash fuzz/run.sh --seconds 20
# ThreadSanitizer: the unit tests and the e2e cases of the walk with several
# workers (its reports go to standard error, which those cases check).
cmake -S . -B build/posix-tsan -DBUILD_TESTING=ON -DHARDCLONE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DHARDCLONE_TSAN=ON >/dev/null
cmake --build build/posix-tsan -j "$jobs" --target unit_tests hardclone
export TSAN_OPTIONS=halt_on_error=1
build/posix-tsan/tests/unit_tests
python3 tests/e2e/run_e2e.py --target posix --binary build/posix-tsan/hardclone -q -k test_parallel
unset TSAN_OPTIONS
run_build windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DGTEST_SOURCE_DIR="$gtest_source"
