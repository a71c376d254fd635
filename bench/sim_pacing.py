#!/usr/bin/env python3
"""Pacing of veltrix-sim: a 100 kB Y-Modem transfer at 115200 baud should take about the
line time (10 bits a byte) plus the protocol's turn-arounds.

    python3 bench/sim_pacing.py [BIN_DIR] [--size BYTES] [--rate BAUD]

The PC side is lrzsz's sb (1 KiB blocks) joined to the pseudo-terminal by socat; the terminal is the
simulator's own lrzsz. Prints the elapsed time next to the line time of the bytes that had to
cross the line. lrzsz's receiver waits 1 s before its first invitation and 1 s after each
end of file; those seconds are counted apart.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

LRZSZ_PAUSES = 3.0  # first invitation, after EOT, before the closing header


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default="build/bin")
    ap.add_argument("--size", type=int, default=100_000)
    ap.add_argument("--rate", type=int, default=115200)
    ap.add_argument("--no-pace", action="store_true", help="for comparison")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)

    with tempfile.TemporaryDirectory(prefix="veltrix-pacing-") as d:
        data = os.urandom(args.size)
        with open(os.path.join(d, "bench.bin"), "wb") as f:
            f.write(data)
        sim = subprocess.Popen(
            [os.path.join(args.bin, "veltrix-sim"), *([] if args.no_pace else ["--pace"]), "--rate", str(args.rate),
             "--cradle", "slim", "--event-log", os.path.join(d, "events.log"), "--no-stdin"],
            cwd=d, stdout=subprocess.PIPE, text=True)
        pty = None
        for line in sim.stdout:
            if line.startswith("pty: "):
                pty = line[5:].strip()
            if line.strip() == "ready":
                break
        start = time.monotonic()
        rc = subprocess.call(["socat", f"{pty},raw,echo=0,b{args.rate}",
                              "EXEC:sb -q -k bench.bin"], cwd=d, stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        sim.terminate()
        sim.wait(5)
        with open(os.path.join(d, "inbox", "bench.bin"), "rb") as f:
            ok = f.read() == data

    blocks = (args.size + 1023) // 1024
    wire_bytes = blocks * 1029 + 2 * 133 + 3  # data blocks, two headers, EOTs
    line_time = wire_bytes * 10 / args.rate
    print(f"{args.size} bytes at {args.rate} baud: {elapsed:.2f} s "
          f"(line time {line_time:.2f} s, lrzsz pauses {LRZSZ_PAUSES:.0f} s, "
          f"rest {elapsed - line_time - LRZSZ_PAUSES:+.2f} s); sb exit {rc}; "
          f"file {'intact' if ok else 'DIFFERS'}")
    return 0 if rc == 0 and ok else 1


if __name__ == "__main__":
    sys.exit(main())
