#!/usr/bin/env bash
# Sets up the machine, builds everything with the tests and runs every test.
# The normal tree builds the programs and runs the window and whole-program tests; the
# sanitizer tree (clang: address and undefined behaviour, with libFuzzer's coverage hooks so
# that the same libraries serve the fuzz targets) builds the core, runs a short smoke of every
# fuzz target and then the core tests, whose ctest summary closes the output. A third tree
# runs the core tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A layer that includes upwards fails before anything is built.
scripts/check-layers.sh

jobs=$(nproc)

# "Check": -O1 without debug information, the cheapest build the tests can trust. Both trees
# compile each library's files in batches (a unity build): the headers, Qt's above all, are
# then parsed once per batch rather than once per file. A developer's tree keeps one unit per
# file, where a missing include shows.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Check -DCMAKE_UNITY_BUILD=ON -DWITH_TESTS=ON \
  -DWITH_GUI=ON -DWITH_CORE_TESTS=OFF >/dev/null
cmake --build build -j "$jobs"
if [ -n "$(ctest --test-dir build -N -LE core | grep -E '^ +Test +#')" ]; then
  QT_QPA_PLATFORM=offscreen ctest --test-dir build -LE core --output-on-failure -j "$jobs"
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Check \
  -DCMAKE_UNITY_BUILD=ON -DWITH_TESTS=ON -DWITH_GUI=OFF -DWITH_ASAN=ON -DWITH_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
VELTRIX_FUZZ_TREE=build-asan scripts/fuzz.sh --smoke

# ThreadSanitizer: the core and its tests once more, where threads meet (the serial layer's
# reader, writer, line-event and window threads, the worker, the log). A race fails the test
# that reached it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Check \
  -DCMAKE_UNITY_BUILD=ON -DWITH_TESTS=ON -DWITH_GUI=OFF -DWITH_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L core --output-on-failure -j "$jobs" >build-tsan/ctest.log 2>&1 ||
  { cat build-tsan/ctest.log; exit 1; }
grep -E "tests passed|tests failed" build-tsan/ctest.log || true

# The sanitizer tree's core tests close the run, so that their summary is its last word.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L core --output-on-failure -j "$jobs"
