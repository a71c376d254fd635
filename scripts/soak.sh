#!/usr/bin/env bash
# Fault soak: 306 seeded transfers of sendra through veltrix-sim (and scripted terminals) with
# line faults, then the same seeds with lrzsz on the PC side; prints the outcomes per kind. Not
# part of the CI run (ctest runs a short smoke of it, sendra_soak_smoke). Extra arguments go to
# the soak, e.g. --runs 36, --jobs 2, --only sendra, --classes quiet-0.95,header-start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=$(realpath -m "${VELTRIX_BUILD_DIR:-build}")
cmake -S . -B "$build" -G Ninja -DWITH_TESTS=ON -DWITH_GUI=ON >/dev/null
cmake --build "$build" --target sendra veltrix-sim
VELTRIX_BIN_DIR="$build/bin" exec /usr/bin/python3 tests/interop/soak.py "$@"
