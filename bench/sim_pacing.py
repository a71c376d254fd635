#!/usr/bin/env python3
"""Pacing of veltrix-sim: does `--pace --latency MS` take the time a real line would, neither
less nor more?

    python3 bench/sim_pacing.py [BIN_DIR] [--latency MS] [--size BYTES] [--rate BAUD]
                                [--echoes N] [--no-transfer]

Two measurements, both against the ideal line (10 bits a byte at the rate, the latency each
way, nothing else):

1. Echo round trips. The terminal echoes; one byte at a time goes out on the pty and comes
   back. The ideal round trip is two latencies and two frames. The best of N round trips is
   the simulator's own timing plus the pty hops and the programs' reactions, so it must not
   be below the ideal (the simulator would be faster than the line), and less the best round
   trip through a bare pty with an echo at its far end it should be close to the ideal.
2. A Y-Modem transfer. lrzsz's sb (1 KiB blocks) on the PC side, joined to the pty by socat;
   the terminal is the simulator's own lrzsz rb. A file of --size bytes and one of 1 byte
   are sent; the difference of their times is the data phase (start-up and lrzsz's pauses
   drop out). Each block is stop-and-wait: the block and its one-byte answer on the line,
   and two latencies. What a block takes beyond that is the turn-around of rb and sb, the
   pty hops, and whatever the simulator adds.

Exit status 1 when the best echo round trip is faster than the line, or, less the bare
pty's, more than --slack-us above the ideal, or when a transfer fails. The transfer's figure
is printed only: one noisy 1-byte run moves it by milliseconds a block.
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

import simproc

BAUD_CONSTANTS = {9600: termios.B9600, 19200: termios.B19200, 38400: termios.B38400,
                  57600: termios.B57600, 115200: termios.B115200}


def start_sim(bin_dir, directory, mode, args):
    return simproc.start(
        [os.path.join(bin_dir, "veltrix-sim"), "--pace", "--latency", str(args.latency),
         "--rate", str(args.rate), "--cradle", "slim", "--mode", mode,
         "--event-log", os.path.join(directory, "events.log"), "--no-stdin"], directory)


def frame_s(rate):
    return 10 / rate


def round_trips(fd, rate, count):
    """Seconds of each single-byte round trip on the pty slave `fd`, or None when an echo
    did not come back."""
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = BAUD_CONSTANTS[rate]
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    time.sleep(0.1)  # the simulator picks the rate up from the pty's settings
    times = []
    for i in range(count):
        # Pauses of varying length, so that the rounds fall on all phases of any timer the
        # far side might step by.
        time.sleep(0.003 + (i * 0.000377) % 0.002)
        b = bytes([0x41 + i % 26])
        start = time.perf_counter()
        os.write(fd, b)
        got = b""
        while not got:
            if not select.select([fd], [], [], 2.0)[0]:
                return None
            got = os.read(fd, 16)
        times.append(time.perf_counter() - start)
        if got != b:
            return None
    return times


def sim_round_trips(args):
    with tempfile.TemporaryDirectory(prefix="veltrix-pacing-") as d:
        sim, pty = start_sim(args.bin, d, "echo", args)
        fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
        try:
            return round_trips(fd, args.rate, args.echoes)
        finally:
            os.close(fd)
            simproc.stop(sim)


ECHO_PROGRAM = """
import os, sys
fd = int(sys.argv[1])
while True:
    try:
        b = os.read(fd, 4096)
    except OSError:  # the other side closed
        break
    if not b:
        break
    os.write(fd, b)
"""


def bare_round_trips(args):
    """The same round trips through a bare pty whose far end echoes at once: what the pty
    hops and the two programs' reactions cost without any line."""
    master, slave = os.openpty()
    tty.setraw(master)
    echo = subprocess.Popen([sys.executable, "-c", ECHO_PROGRAM, str(master)], pass_fds=[master])
    os.close(master)
    try:
        return round_trips(slave, args.rate, args.echoes)
    finally:
        os.close(slave)
        echo.wait(5)


def send_with_sb(args, size):
    """(seconds, ok) of one Y-Modem transfer of `size` bytes from sb to the terminal's rb."""
    with tempfile.TemporaryDirectory(prefix="veltrix-pacing-") as d:
        data = os.urandom(size)
        with open(os.path.join(d, "bench.bin"), "wb") as f:
            f.write(data)
        sim, pty = start_sim(args.bin, d, "receive", args)
        try:
            start = time.monotonic()
            rc = subprocess.call(["socat", f"{pty},raw,echo=0,b{args.rate}",
                                  "EXEC:sb -q -k bench.bin"], cwd=d, stderr=subprocess.DEVNULL)
            elapsed = time.monotonic() - start
        finally:
            simproc.stop(sim)
        try:
            with open(os.path.join(d, "inbox", "bench.bin"), "rb") as f:
                ok = rc == 0 and f.read() == data
        except OSError:
            ok = False
        return elapsed, ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default="build/bin")
    ap.add_argument("--latency", type=int, default=2, help="one-way latency in ms (2)")
    ap.add_argument("--size", type=int, default=100_000, help="the transfer's file (100 kB)")
    ap.add_argument("--rate", type=int, default=115200, choices=sorted(BAUD_CONSTANTS))
    ap.add_argument("--echoes", type=int, default=60, help="single-byte round trips (60)")
    ap.add_argument("--slack-us", type=float, default=500,
                    help="how far the best echo, less the bare pty's, may lie above the ideal "
                         "(500 us)")
    ap.add_argument("--no-transfer", action="store_true", help="the echo round trips only")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    frame = frame_s(args.rate)
    latency = args.latency / 1000
    failed = False

    bare = bare_round_trips(args)
    times = sim_round_trips(args)
    ideal = 2 * latency + 2 * frame
    if times is None or bare is None:
        print("echo: a byte did not come back")
        failed = True
    else:
        hops = min(bare)
        best, median = min(times), statistics.median(times)
        print(f"echo of one byte at {args.rate} baud, {args.latency} ms each way: ideal "
              f"{ideal * 1e3:.3f} ms; best {best * 1e3:.3f} ms, median {median * 1e3:.3f} ms "
              f"over {len(times)} round trips; a bare pty's best {hops * 1e6:.0f} us; "
              f"best less the bare pty {(best - hops - ideal) * 1e6:+.0f} us from the ideal")
        if best < ideal:
            print("  FASTER than the line")
            failed = True
        elif best - hops - ideal > args.slack_us / 1e6:
            print(f"  slower than the line by more than {args.slack_us:.0f} us")
            failed = True

    if not args.no_transfer:
        big, big_ok = send_with_sb(args, args.size)
        tiny, tiny_ok = send_with_sb(args, 1)
        blocks = (args.size + 1023) // 1024 - 1  # the 1-byte file has one block too
        per_block = (big - tiny) / blocks
        bound = (1029 + 1) * frame + 2 * latency
        print(f"Y-Modem-1K, sb to rb, {args.size} bytes: {per_block * 1e3:.3f} ms a block over "
              f"{blocks} blocks; stop-and-wait on the line {bound * 1e3:.3f} ms; beyond it "
              f"{(per_block - bound) * 1e6:+.0f} us (turn-arounds of rb and sb, pty hops); "
              f"{1024 / per_block / (args.rate / 10) * 100:.1f} % of the line "
              f"(bound {1024 / bound / (args.rate / 10) * 100:.1f} %); "
              f"files {'intact' if big_ok and tiny_ok else 'DIFFER'}")
        if not (big_ok and tiny_ok):
            failed = True
        if per_block < bound:
            # One slow 1-byte run is enough for this; the echo round trips above decide.
            print("  below the line time: a noisy 1-byte run, or a line faster than it should be")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
