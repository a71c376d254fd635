"""Fault soak: seeded transfers through veltrix-sim with bit errors, dropped bytes, garbage
bursts, silences and a DSR flap, both directions, Y-Modem, Y-Modem-G and X-Modem. Each run
must end with a byte-identical file and exit 0, or with a failure and no damaged file under
the final name. The same seeds run again with lrzsz alone on the PC side, for comparison.

    soak.py [--runs N] [--jobs N] [--first-seed N] [--only sendra|lrzsz] [--smoke]
            [--classes CLASS,...]

Every kind runs six seeds, the outage (silence) and drop kinds twelve: the runs go round
the kinds, so the first 36 are one of each. Outages last 1 to 12 s, spread evenly over a
kind's seeds, and alternate between starting inside a block and between two blocks.

Four classes follow those 288 runs, three seeds a kind: an unpaced noisy link (the simulator
without --pace, bit errors 1e-5, 50 to 100 KB), and three scripted terminals
(fault_peer.py) on a pty with 2 ms latency: a receiver that rejects the same damaged blocks
after 0.95 s of quiet, one that ACKs the last EOT and then cancels (the right ending is a
failure: "clean failure" is correct there, exit 0 is not), and sb -k whose first header start
byte arrives as 0x03. --classes runs only the named fault classes (e.g.
--classes quiet-0.95,unpaced-ber); the comparison then also gives each program's mean time.

Prints one line per run that did not end ok, a table of outcomes per kind and, when both
programs ran, one row per fault class with the two side by side; exits 1 if sendra left a
corrupted or partial file or hung. Run with Debian's python3; VELTRIX_BIN_DIR names the
directory of sendra and veltrix-sim.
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
SEEDS_PER_KIND = {"silence": 12, "drop": 12}  # the others: 6
DEFAULT_SEEDS = 6
OUTAGE_MS = (1000, 12000)
# Kinds lrzsz cannot run as sendra does: rb has no Y-Modem-G, so those runs are Y-Modem;
# and it cannot see DSR on a pty, so its dsr-flap runs see the line without the flap.
NOT_COMPARABLE = {("ymodem-g", "receive"): "rb has no Y-Modem-G: lrzsz runs it as Y-Modem",
                  "dsr-flap": "lrzsz cannot see DSR on a pty: its runs have no flap"}

# The classes that follow the 288 runs, each kind with three seeds.
EXTRA_KINDS = [("ymodem", "send", "unpaced-ber"), ("ymodem", "receive", "unpaced-ber"),
               ("xmodem", "send", "unpaced-ber"), ("ymodem", "send", "quiet-0.95"),
               ("ymodem", "send", "batch-cancel"), ("ymodem", "receive", "header-start")]
EXTRA_SEEDS = 3
FAULTS = FAULTS + ("unpaced-ber", "quiet-0.95", "batch-cancel", "header-start")
# Classes whose terminal is a scripted one on a pty, not the simulator.
SCRIPTED = ("quiet-0.95", "batch-cancel", "header-start")
FAULT_PEER = ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                               "fault_peer.py")]

SWITCH = {"ymodem": "-y", "ymodem-g": "-yG", "xmodem": "-x"}
RUN_TIMEOUT_S = 240  # far beyond any give-up time of either program: a run this long hangs

# A handful of runs for CI: one of each fault, both directions, all three protocols.
SMOKE_KINDS = [("ymodem", "send", "ber-1e-4"), ("ymodem-g", "receive", "garbage"),
               ("xmodem", "receive", "drop"), ("ymodem", "receive", "dsr-flap"),
               ("xmodem", "send", "silence"), ("ymodem-g", "send", "ber-1e-5")]


class Run:
    """One seeded transfer: its kind, its file and the simulator's fault switches."""

    def __init__(self, seed, kind, smoke=False, round_=0):
        self.seed, self.kind = seed, kind
        self.protocol, self.direction, self.fault = kind
        r = random.Random(seed)
        self.size = r.randint(1500, 4000) if smoke else r.randint(2000, 16000)
        # The newer classes draw from a generator of their own: the older runs stay as they were.
        extra = random.Random(seed + 1000003)
        if self.fault == "unpaced-ber":
            self.size = extra.randint(50000, 100000)
        # The scripted receiver's damaged blocks: the same for both programs.
        blocks1k = self.size // 1024
        self.damage = sorted(extra.sample(range(1, max(2, blocks1k)),
                                          min(3, max(1, blocks1k - 1))))
        self.elapsed = {}  # seconds, by program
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
            "silence": ["--silence", "%d@%d" % (r.randint(*OUTAGE_MS), at)],
            "dsr-flap": ["--dsr-drop", "%d@%d" % (r.randint(200, 3000), at)],
            "unpaced-ber": ["--ber", "1e-5"],
        }.get(self.fault, [])
        if self.fault == "silence" and not smoke:
            self.sim_faults = ["--silence", self.outage(r, round_)]

    def outage(self, r, round_):
        """The outage of the round_-th seed of its kind: its length in the round_-th twelfth
        of 1 to 12 s; from even rounds on it starts inside a block, from odd ones between
        two (the PC's last block got through and was answered, the next one is lost)."""
        lo, hi = OUTAGE_MS
        span = (hi - lo) / SEEDS_PER_KIND["silence"]
        length = r.randint(int(lo + round_ * span), int(lo + (round_ + 1) * span))
        inside = round_ % 2 == 0
        xmodem = self.protocol == "xmodem"
        if self.direction == "send":
            # The PC's bytes: the header (133) unless X-Modem, then blocks of 1029 (X-Modem:
            # 133) while more than 1 KiB is left.
            header, block = (0, 133) if xmodem else (133, 1029)
            full = max(1, self.size // 1024 if not xmodem else self.size // 128)
            k = r.randint(1, max(1, full - 1))
            at = header + (k - 1) * block + (r.randint(3, block - 2) if inside else block)
            return "%d@%d" % (length, at)
        # Receiving, the PC sends about one answer a block; the terminal's next block starts
        # when the answer after the count has arrived. A delay within that block's line time
        # (1029 or 133 bytes at 115200) puts the start inside it.
        blocks = self.size // (128 if xmodem else 1024) + 1
        at = r.randint(2, blocks + 1)
        if not inside:
            return "%d@%d" % (length, at)
        return "%d@%d+%d" % (length, at, r.randint(3, 11 if xmodem else 88))

    def sim_args(self):
        mode = "receive" if self.direction == "send" else "send"
        protocol = "xmodem" if self.protocol == "xmodem" else "ymodem"
        pace = [] if self.fault == "unpaced-ber" else ["--pace"]
        return [*pace, "--latency", "2", "--seed", str(self.seed), "--mode", mode,
                "--protocol", protocol, *self.sim_faults]

    def scripted_peer(self, pc_argv=None):
        """The scripted terminal's argv: a receiver, or the relay around the PC-side sender
        the class damages (pc_argv: the program that sends)."""
        if self.fault == "header-start":
            return FAULT_PEER + ["relay", "--", "sb", "-k", self.name]
        if self.fault == "batch-cancel":
            return FAULT_PEER + ["recv", "--cancel-after-files", "1"]
        return FAULT_PEER + ["recv", "--quiet", "0.95", "--damage",
                             ",".join(str(n) for n in self.damage)]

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


def run_scripted(run, lrzsz):
    """A scripted class: the terminal is fault_peer.py on a pty with 2 ms latency."""
    ws = rig.Workspace(prefix="veltrix-soak-scripted-")
    line = rig.LatencyPty(2)
    try:
        os.makedirs(ws.path("inbox"), exist_ok=True)
        with open(ws.path("src", run.name), "wb") as f:
            f.write(run.data)
        received = ws.path("inbox") if run.direction == "send" else ws.path("dst")
        if run.direction == "receive":
            peer = line.spawn(run.scripted_peer(), cwd=ws.path("src"))
        if lrzsz:
            if run.direction == "send":
                peer = line.spawn(run.scripted_peer(), cwd=received)
            status_file = ws.path("lrzsz.status")
            command = "sb -q -k %s" % run.name if run.direction == "send" else "rb -q"
            cwd = ws.path("src") if run.direction == "send" else received
            killed = rig.run_process(["socat", "%s,raw,echo=0,b115200" % line.port,
                                      "SYSTEM:%s; echo $? > %s" % (command, status_file)],
                                     RUN_TIMEOUT_S, cwd=cwd)
            status = None
            if killed is not None and os.path.exists(status_file):
                with open(status_file) as f:
                    status = int(f.read().strip() or 1)
        elif run.direction == "send":
            sendra = rig.start_sendra(ws, line.port, ["-y", "-d", ws.path("src")],
                                      [ws.path("src", run.name)])
            rig.wait_for_log(ws, sendra, "GetInvitationToSend")
            peer = line.spawn(run.scripted_peer(), cwd=received)
            status = rig.finish(sendra, RUN_TIMEOUT_S)
        else:
            status = rig.run_sendra(ws, line.port, ["-y", "-F", "-d", received],
                                    timeout=RUN_TIMEOUT_S)
        rig.finish(peer, 10)
        outcome = rig.judge(status, {run.name: run.data}, received)
        debris = [] if lrzsz else rig.leftover_temporaries(received)
        return outcome, status, debris, ws.dir
    finally:
        line.close()
        ws.close()


def run_sendra(run):
    if run.fault in SCRIPTED:
        return run_scripted(run, lrzsz=False)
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
    if run.fault in SCRIPTED:
        return run_scripted(run, lrzsz=True)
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


def comparable(kind):
    protocol, direction, fault = kind
    return (protocol, direction) not in NOT_COMPARABLE and fault not in NOT_COMPARABLE


def compare(sendra_results, lrzsz_results):
    """One row per fault class over the kinds both programs run the same way, as a
    Markdown table; then the seeds that lrzsz completed and sendra did not."""
    by_seed = {run.seed: outcome for run, outcome in lrzsz_results}
    rows = collections.OrderedDict((f, [collections.Counter(), collections.Counter()])
                                   for f in FAULTS)
    times = collections.defaultdict(lambda: [0.0, 0.0])
    behind = []
    for run, outcome in sendra_results:
        if not comparable(run.kind):
            continue
        theirs = by_seed.get(run.seed)
        rows[run.fault][0][outcome] += 1
        rows[run.fault][1][theirs] += 1
        times[run.fault][0] += run.elapsed.get("sendra", 0.0)
        times[run.fault][1] += run.elapsed.get("lrzsz", 0.0)
        if theirs == rig.OK and outcome != rig.OK:
            behind.append(run)
    print("\n| fault class | runs | sendra ok | lrzsz ok | sendra clean failure | "
          "lrzsz clean failure | sendra corrupted / partial / hang | "
          "lrzsz corrupted / partial / hang | sendra s (mean) | lrzsz s (mean) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for fault, (mine, theirs) in rows.items():
        total = sum(mine.values())
        if not total:
            continue
        bad = lambda c: "%d / %d / %d" % (c[rig.CORRUPTED], c[rig.PARTIAL], c[rig.HANG])
        print("| %s | %d | %d | %d | %d | %d | %s | %s | %.1f | %.1f |" % (
            fault, total, mine[rig.OK], theirs[rig.OK], mine[rig.CLEAN_FAILURE],
            theirs[rig.CLEAN_FAILURE], bad(mine), bad(theirs), times[fault][0] / total,
            times[fault][1] / total))
    for kind, reason in NOT_COMPARABLE.items():
        print("left out: %s (%s)" % (kind if isinstance(kind, str) else "/".join(kind), reason))
    for run in behind:
        print("lrzsz completed, sendra did not: seed %d %s/%s/%s %s" % (
            run.seed, *run.kind, " ".join(run.sim_faults)))
    return behind


def soak(program, runs, jobs, runner):
    lock = threading.Lock()
    results = []

    def one(run):
        start = time.monotonic()
        try:
            outcome, status, debris, where = runner(run)
        except Exception as e:  # a rig failure is a failed run, not a finished soak
            outcome, status, debris, where = rig.HANG, "rig error: %s" % e, [], ""
        run.elapsed[program] = time.monotonic() - start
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
    ap.add_argument("--runs", type=int, default=None, help="the first N runs (all: 306)")
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", choices=("sendra", "lrzsz"))
    ap.add_argument("--smoke", action="store_true", help="six short runs, sendra only")
    ap.add_argument("--classes", help="only these fault classes, e.g. quiet-0.95,unpaced-ber")
    args = ap.parse_args()

    if args.smoke:
        runs = [Run(args.first_seed + i, k, smoke=True) for i, k in enumerate(SMOKE_KINDS)]
        args.only = "sendra"
    else:
        runs = all_runs(args.first_seed)
        if args.classes:
            wanted = set(args.classes.split(","))
            unknown = wanted - set(FAULTS)
            if unknown:
                ap.error("unknown classes: %s" % ", ".join(sorted(unknown)))
            runs = [r for r in runs if r.fault in wanted]
        runs = runs[:args.runs]
    bad = 0
    mine = theirs = None
    if args.only != "lrzsz":
        mine = soak("sendra", runs, args.jobs, run_sendra)
        total = report("sendra", mine)
        bad = total[rig.CORRUPTED] + total[rig.PARTIAL] + total[rig.HANG]
    if args.only != "sendra":
        theirs = soak("lrzsz", runs, args.jobs, run_lrzsz)
        report("lrzsz (sb/rb, sx/rx through socat)", theirs)
    if mine is not None and theirs is not None:
        compare(mine, theirs)
    return 1 if bad else 0


def all_runs(first_seed):
    """Round after round over the kinds that still want seeds; seeds count up."""
    runs = []
    for round_ in range(max(SEEDS_PER_KIND.values())):
        for kind in KINDS:
            if round_ < SEEDS_PER_KIND.get(kind[2], DEFAULT_SEEDS):
                runs.append(Run(first_seed + len(runs), kind, round_=round_))
    for round_ in range(EXTRA_SEEDS):
        for kind in EXTRA_KINDS:
            runs.append(Run(first_seed + len(runs), kind, round_=round_))
    return runs


if __name__ == "__main__":
    sys.exit(main())
