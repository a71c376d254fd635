#!/usr/bin/env bash
# Checks the layers, sets up the machine, builds everything with the tests and runs every test.
# First the core tests under the address and undefined-behaviour sanitizers, then the
# whole suite in the normal build; the ctest summary of the latter closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
# A layer that includes upwards fails before anything is built.
scripts/check-layers.sh
scripts/setup.sh

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DWITH_TESTS=ON -DWITH_GUI=OFF -DWITH_ASAN=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L core --output-on-failure -j "$jobs"

cmake -S . -B build -G Ninja -DWITH_TESTS=ON -DWITH_GUI=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
