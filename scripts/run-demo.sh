#!/usr/bin/env bash
# The demo itself, on an existing build: bin directory as the first argument.
# veltrix-sim plays a Legacy Dockwell with a terminal in it; a file goes into the terminal
# over the simulator's pseudo-terminal, and sendra starts with its log and hand-over.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d /tmp/veltrix-demo.XXXXXX)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

mkdir -p "$work/pc"
printf 'Veltrix demo file, %s\n' "$(date -u '+%Y-%m-%d %H:%M:%S')" > "$work/pc/demo.txt"
head -c 20000 /dev/urandom > "$work/pc/demo.bin"

echo "== veltrix-sim: Legacy Dockwell at 115200, terminal docked and receiving"
"$bin/veltrix-sim" --cradle legacy --rate 115200 --inbox "$work/inbox" \
  --device-file "$work/device" --event-log "$work/sim-events.log" --no-stdin \
  > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/device" ] && break; sleep 0.05; done
device=$(cat "$work/device")
echo "   PC side of the simulated cradle: $device"

echo "== sending demo.txt and demo.bin with Y-Modem into the simulated terminal"
(cd "$work/pc" && socat "$device,raw,echo=0,b115200" "EXEC:sb -q demo.txt demo.bin")
for _ in $(seq 100); do [ -f "$work/inbox/demo.bin" ] && break; sleep 0.05; done
for f in demo.txt demo.bin; do
  if cmp -s "$work/pc/$f" "$work/inbox/$f"; then echo "   $f arrived intact"; else echo "   $f did NOT arrive intact"; exit 1; fi
done
echo "== simulator event log"
sed 's/^/   /' "$work/sim-events.log"

echo "== sendra start-up (its transfer window is still being built; it ends after start-up)"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
set +e
"$bin/sendra" -l3 "-L$work/log" "$work/pc/demo.txt"
echo "   sendra exit code: $?"
set -e
echo "   its log (header of sendra_0.log, then the lines of every level):"
head -n 3 "$work/log/sendra_0.log" | sed 's/^/   /'
for f in "$work/log"/sendra_*.log; do tail -n +4 "$f"; done | sed 's/^/   /'

echo "demo files are in $work"
