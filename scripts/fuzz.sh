#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) in a tree
# of their own and runs each for a set time, stopping at the first crash, hang or sanitizer
# report with the name of the target and the input that caused it.
#
#   scripts/fuzz.sh [SECONDS]    each target for SECONDS (default 60)
#   scripts/fuzz.sh --smoke      each target for a few seconds (the CI run)
#   scripts/fuzz.sh ... TARGET.. only the named targets
#
# Inputs that found new paths collect in build-fuzz/corpus/<target>; the committed seeds in
# fuzz/corpus/<target> are only read. A target writes only below a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [ "${1:-}" = "--smoke" ]; then
  seconds=3
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

tree=${VELTRIX_FUZZ_TREE:-build-fuzz}
all_targets=(ymodem_header_fuzz forwarded_record_fuzz command_line_fuzz ini_file_fuzz
             template_filler_fuzz rfc2217_client_fuzz receiver_fuzz)
targets=("${@:-${all_targets[@]}}")

compiler=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$compiler" ]; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs clang-14)" >&2
  exit 2
fi

# A tree configured for fuzzing already (the test run's sanitizer tree, say) is used as it is.
if ! grep -qs '^WITH_FUZZ:BOOL=ON' "$tree/CMakeCache.txt"; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
    -DWITH_FUZZ=ON -DWITH_TESTS=OFF -DWITH_GUI=OFF >/dev/null
fi
cmake --build "$tree" -j "$(nproc)" --target "${targets[@]}"

# Each run gets a temporary directory of its own (on tmpfs where there is one: the settings
# file target syncs every write) that is removed afterwards, whatever happens.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
scratch=$(mktemp -d "$scratch_root/veltrix-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

root=$PWD
artifacts="$root/$tree/artifacts"
mkdir -p "$artifacts"
for target in "${targets[@]}"; do
  corpus="$root/$tree/corpus/$target"
  mkdir -p "$corpus" "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  log="$artifacts/$target.log"
  # -timeout: one input taking longer than this is a hang; -rss_limit_mb: a leak or a
  # runaway buffer.
  if ! (cd "$scratch/$target" && TMPDIR="$scratch/$target" \
          "$root/$tree/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
          -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
          "$corpus" "$root/fuzz/corpus/$target") >"$log" 2>&1; then
    echo "fuzz: $target FAILED" >&2
    grep -E "ERROR|SUMMARY|runtime error|Test unit written|ALARM" "$log" | head -20 >&2
    echo "fuzz: full report in $log; rerun the input with $tree/fuzz/$target <input>" >&2
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | tr '\n' ' '
  echo
done
echo "fuzz: every target ran ${seconds}s without a finding"
