"""Fault soak: seeded transfers through veltrix-sim with bit errors, dropped bytes, garbage
bursts, silences and a DSR flap, both directions, Y-Modem, Y-Modem-G and X-Modem. Each run
must end with a byte-identical file and exit 0, or with a failure and no damaged file under
the final name. The same seeds run again with lrzsz alone on the PC side, for comparison.

    soak.py [--runs N] [--jobs N] [--first-seed N] [--only sendra|lrzsz] [--smoke]

Prints one line per run that did not end ok and a table of outcomes per kind; exits 1 if
sendra left a corrupted or partial file or hung. Run with Debian's python3; VELTRIX_BIN_DIR
names the directory of sendra and veltrix-sim.
"""

import argparse
import collections
import os
import random
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transfer_rig as rig  # noqa: E402

PROTOCOLS = ("ymodem", "ymodem-g", "xmodem")
DIRECTIONS = ("send", "receive")  # as seen from the PC
FAULTS = ("ber-1e-5", "ber-1e-4", "drop", "garbage", "silence", "dsr-flap")
KINDS = [(p, d, f) for f in FAULTS for p in PROTOCOLS for d in DIRECTIONS]

SWITCH = {"ymodem": "-y", "ymodem-g": "-yG", "xmodem": "-x"}
RUN_TIMEOUT_S = 240  # far beyond any give-up time of either program: a run this long hangs

# A handful of runs for CI: one of each fault, both directions, all three protocols.
SMOKE_KINDS = [("ymodem", "send", "ber-1e-4"), ("ymodem-g", "receive", "garbage"),
               ("xmodem", "receive", "drop"), ("ymodem", "receive", "dsr-flap"),
               ("xmodem", "send", "silence"), ("ymodem-g", "send", "ber-1e-5")]


class Run:
    """One seeded transfer: its kind, its file and the simulator's fault switches."""

    def __init__(self, seed, kind, smoke=False):
        self.seed, self.kind = seed, kind
        self.protocol, self.direction, self.fault = kind
        r = random.Random(seed)
        self.size = r.randint(1500, 4000) if smoke else r.randint(2000, 16000)
        self.data = rig.content(self.size, seed)
        self.name = "soak%04d.bin" % seed
        blocks = self.size // (128 if self.protocol == "xmodem" else 1024) + 1
        # Scheduled faults count the PC's bytes: the file itself when it sends, about one
        # answer a block when it receives.
        at = r.randint(300, self.size) if self.direction == "send" else r.randint(2, blocks + 2)
        self.sim_faults = {
            "ber-1e-5": ["--ber", "1e-5"],
            "ber-1e-4": ["--ber", "1e-4"],
            "drop": ["--drop", "3e-4"],
            "garbage": ["--garbage", "3e-4:16"],
            "silence": ["--silence", "%d@%d" % (r.randint(1000, 12000), at)],
            "dsr-flap": ["--dsr-drop", "%d@%d" % (r.randint(200, 3000), at)],
        }[self.fault]

    def sim_args(self):
        mode = "receive" if self.direction == "send" else "send"
        protocol = "xmodem" if self.protocol == "xmodem" else "ymodem"
        return ["--pace", "--latency", "2", "--seed", str(self.seed), "--mode", mode,
                "--protocol", protocol, *self.sim_faults]

    def received(self, ws):
        """Where the file must land and the name it lands under."""
        if self.direction == "send":
            return ws.path("inbox"), "xmodem-001.bin" if self.protocol == "xmodem" else self.name
        return ws.path("dst"), "xmodem.dat" if self.protocol == "xmodem" else self.name

    def prepare(self, ws):
        os.makedirs(ws.path("outbox"), exist_ok=True)
        where = ws.path("src") if self.direction == "send" else ws.path("outbox")
        with open(os.path.join(where, self.name), "wb") as f:
            f.write(self.data)

    def outcome(self, ws, status):
        directory, name = self.received(ws)
        return rig.judge(status, {name: self.data}, directory, self.protocol == "xmodem")


def run_sendra(run):
    ws = rig.Workspace(prefix="veltrix-soak-")
    try:
        run.prepare(ws)
        sim = rig.Sim(ws, *run.sim_args(), rfc2217=run.fault == "dsr-flap")
        try:
            switches = [SWITCH[run.protocol]]
            if run.direction == "send":
                status = rig.run_sendra(ws, sim.port, switches + ["-d", ws.path("src")],
                                        [ws.path("src", run.name)], timeout=RUN_TIMEOUT_S)
            else:
                status = rig.run_sendra(ws, sim.port, switches + ["-F", "-d", ws.path("dst")],
                                        timeout=RUN_TIMEOUT_S)
        finally:
            sim.close()
        outcome = run.outcome(ws, status)
        debris = rig.leftover_temporaries(ws.path("dst"))
        return outcome, status, debris, ws.dir
    finally:
        ws.close()


def lrzsz_command(run):
    """The lrzsz program doing sendra's part: sb -k and sx send as sendra does (1 KiB
    Y-Modem blocks, 128-byte X-Modem blocks); rb has no Y-Modem-G, so G runs as Y-Modem."""
    if run.direction == "send":
        return ("sx -q %s" if run.protocol == "xmodem" else "sb -q -k %s") % run.name
    return "rx -q xmodem.dat" if run.protocol == "xmodem" else "rb -q"


def run_lrzsz(run):
    ws = rig.Workspace(prefix="veltrix-soak-lrzsz-")
    try:
        run.prepare(ws)
        # lrzsz cannot see DSR on a pty: its dsr-flap runs see the same line without the flap.
        sim = rig.Sim(ws, *run.sim_args())
        try:
            cwd = ws.path("src") if run.direction == "send" else ws.path("dst")
            status_file = ws.path("lrzsz.status")
            shell = "%s; echo $? > %s" % (lrzsz_command(run), status_file)
            killed = rig.run_process(["socat", "%s,raw,echo=0,b115200" % sim.port,
                                      "SYSTEM:" + shell], RUN_TIMEOUT_S, cwd=cwd)
            status = None
            if killed is not None and os.path.exists(status_file):
                with open(status_file) as f:
                    status = int(f.read().strip() or 1)
        finally:
            sim.close()
        return run.outcome(ws, status), status, [], ws.dir
    finally:
        ws.close()


def report(title, results):
    counts = collections.defaultdict(collections.Counter)
    for run, outcome in results:
        counts[run.kind][outcome] += 1
        counts[("all", "", "")][outcome] += 1
    print("\n%s: %d runs" % (title, len(results)))
    print("%-10s %-8s %-9s %s" % ("protocol", "dir", "fault", "  ".join(rig.OUTCOMES)))
    for kind in sorted(counts, key=lambda k: (k[0] == "all", k)):
        c = counts[kind]
        print("%-10s %-8s %-9s %s" % (*kind, "  ".join("%*d" % (len(o), c[o])
                                                        for o in rig.OUTCOMES)))
    return counts[("all", "", "")]


def soak(program, runs, jobs, runner):
    lock = threading.Lock()
    results = []

    def one(run):
        start = time.monotonic()
        try:
            outcome, status, debris, where = runner(run)
        except Exception as e:  # a rig failure is a failed run, not a finished soak
            outcome, status, debris, where = rig.HANG, "rig error: %s" % e, [], ""
        with lock:
            results.append((run, outcome))
            if outcome != rig.OK or debris:
                print("%s seed %d %s/%s/%s: %s (exit %s, %.0f s)%s" % (
                    program, run.seed, *run.kind, outcome, status, time.monotonic() - start,
                    " temporaries left: %s" % debris if debris else ""), flush=True)

    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, runs))
    results.sort(key=lambda r: r[0].seed)
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=216)
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", choices=("sendra", "lrzsz"))
    ap.add_argument("--smoke", action="store_true", help="six short runs, sendra only")
    args = ap.parse_args()

    if args.smoke:
        runs = [Run(args.first_seed + i, k, smoke=True) for i, k in enumerate(SMOKE_KINDS)]
        args.only = "sendra"
    else:
        runs = [Run(s, KINDS[(s - 1) % len(KINDS)])
                for s in range(args.first_seed, args.first_seed + args.runs)]
    bad = 0
    if args.only != "lrzsz":
        total = report("sendra", soak("sendra", runs, args.jobs, run_sendra))
        bad = total[rig.CORRUPTED] + total[rig.PARTIAL] + total[rig.HANG]
    if args.only != "sendra":
        report("lrzsz (sb/rb, sx/rx through socat)", soak("lrzsz", runs, args.jobs, run_lrzsz))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
