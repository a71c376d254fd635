#!/usr/bin/env bash
# Sets up the machine, builds the suite and runs the main job: sendra sends a file
# into the simulated cradle and terminal of veltrix-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DWITH_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec scripts/run-demo.sh build/bin
