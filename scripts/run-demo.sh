#!/usr/bin/env bash
# The demo itself, on an existing build: bin directory as the first argument.
# veltrix-sim plays a Legacy Dockwell at 115200 with a terminal in it, reachable as a network
# serial port (RFC 2217, as ser2net offers a real one). sendra finds the cradle, sends two
# files into the terminal and ends with its exit code; then the terminal sends a file back.
# With a display sendra's window shows while it works; without one it runs offscreen.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d /tmp/veltrix-demo.XXXXXX)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

mkdir -p "$work/pc" "$work/outbox"
printf 'Veltrix demo file, %s\n' "$(date -u '+%Y-%m-%d %H:%M:%S')" > "$work/pc/demo.txt"
head -c 20000 /dev/urandom > "$work/pc/demo.bin"
printf 'inventory count from the terminal, %s\n' "$(date -u '+%H:%M:%S')" > "$work/outbox/count.txt"

echo "== veltrix-sim: Legacy Dockwell at 115200, terminal docked and receiving"
"$bin/veltrix-sim" --cradle legacy --rate 115200 --rfc2217 0 --no-pty \
  --inbox "$work/inbox" --outbox "$work/outbox" --control "$work/sim.ctl" \
  --event-log "$work/sim-events.log" --no-stdin > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^rfc2217: //p' "$work/sim.out")
echo "   the cradle's port: $url"

# sendra keeps its settings, instance files and logs in the demo folder.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

echo "== sendra -c $url -b115200 -e demo.txt demo.bin"
set +e
"$bin/sendra" -c "$url" -b115200 -l3 "-L$work/log" -e "$work/pc/demo.txt" "$work/pc/demo.bin"
code=$?
set -e
echo "   sendra exit code: $code"
for f in demo.txt demo.bin; do
  if cmp -s "$work/pc/$f" "$work/inbox/$f"; then
    echo "   $f arrived in the terminal's inbox byte for byte ($(stat -c %s "$work/inbox/$f") bytes)"
  else
    echo "   $f did NOT arrive intact"; exit 1
  fi
done
[ "$code" -eq 0 ] || exit 1

echo "== the terminal sends count.txt: sendra -c $url -F -e -d received"
echo "mode send" | socat - "UNIX-CONNECT:$work/sim.ctl" > /dev/null
set +e
"$bin/sendra" -c "$url" -l3 "-L$work/log" -F -e -d "$work/pc/received"
code=$?
set -e
echo "   sendra exit code: $code"
if cmp -s "$work/outbox/count.txt" "$work/pc/received/count.txt"; then
  echo "   count.txt arrived in $work/pc/received byte for byte"
else
  echo "   count.txt did NOT arrive intact"; exit 1
fi
[ "$code" -eq 0 ] || exit 1

echo "== sendra's log (job results, user actions, job steps)"
for level in 0 1 3; do tail -n +4 "$work/log/sendra_$level.log"; done | sed 's/^/   /'
echo "== simulator event log (last lines)"
tail -n 12 "$work/sim-events.log" | sed 's/^/   /'

echo "demo files are in $work"
