#!/usr/bin/env python3
"""sendra against lrzsz through veltrix-sim: speed, CPU and idle cost, side by side.

    python3 bench/run_bench.py [--bin build/bin] [--size BYTES] [--latencies 0,2,8]
                               [--no-unpaced] [--jobs N] [--unpaced-jobs N] [--only WORD]
                               [--idle SECONDS] [--keep] [--log-level N]

Every row moves the same files through the simulator (slim cradle, 115200 baud; paced with a
one-way latency, or unpaced), once with the real `sendra` program on the PC side and once
with lrzsz (`sb`/`rb`/`sx`/`rx` joined to the pty by socat). The terminal in the simulator is
lrzsz too; for sendra-to-sendra rows a second sendra takes the terminal's place.

The figures of a single-file row are differential: the row is run with the big file and with a
1-byte file, and the difference (time, CPU) is charged to the extra bytes. Start-up, cradle
set-up and lrzsz's one-second pauses cancel out, so the rate is that of the data phase, which
is what the protocol decides. Batch rows are timed whole: the pauses between files are the
point there.

Paced rows spend most of their time waiting for the line, so several run at once (--jobs).
The unpaced single-file rows are bound by the machine instead; they run afterwards, one at a
time unless --unpaced-jobs says otherwise, so that their speed and CPU are the programs' own.

Targets (checked at the end, exit status 1 when one is missed):
  - Y-Modem-1K at 2 ms one-way latency: at least 94 % of the line's 11,520 B/s;
  - Y-Modem-G: at least 99 % at every latency;
  - every single-file row at least as fast as lrzsz (within 0.5 %, the run-to-run spread);
  - the 100-file batch at least twice as fast as lrzsz in each direction;
  - on the unpaced link CPU per MiB no more than lrzsz's.
"""

import argparse
import concurrent.futures
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import simproc

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 115200
LINE_BPS = RATE / 10  # 8N1: ten bits a byte
MIB = 1 << 20
TINY = 1
PROTO_SWITCH = {"y1k": "-y", "ymodem-g": "-yG", "xmodem": "-x"}
CLK_TCK = os.sysconf("SC_CLK_TCK")


# --- one run ---------------------------------------------------------------------------------


class Run:
    """A scratch directory with a simulator, and the programs of one transfer."""

    counter = 0
    lock = threading.Lock()

    def __init__(self, args, link, tag):
        with Run.lock:
            Run.counter += 1
            self.n = Run.counter
        self.args = args
        self.link = link
        self.dir = tempfile.mkdtemp(prefix=f"veltrix-bench-{tag}-")
        self.sim = None
        self.display = None
        self.failed = False
        self.env = dict(os.environ)
        home = os.path.join(self.dir, "home")
        for sub in ("config", "state", "data", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_STATE_HOME=os.path.join(home, "state"),
                        XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                        QT_QPA_PLATFORM="offscreen")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def outcome(self, elapsed, cpu, ok, **codes):
        """A runner's result; a failed run keeps its directory, with the exit codes in it."""
        if not ok:
            self.failed = True
            with open(os.path.join(self.dir, "outcome.txt"), "w") as f:
                f.write(" ".join(f"{k}={v}" for k, v in codes.items()) + "\n")
        return elapsed, cpu, ok

    def path(self, *parts):
        p = os.path.join(self.dir, *parts)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def start_sim(self, mode, protocol="ymodem", outbox=None, shim=None):
        """The simulator; `shim` puts wrapper scripts for lrzsz's names first in its PATH."""
        env = dict(os.environ)
        shim_dir = self.path("shim", "x")[:-2]
        # The terminal's sb sends 128-byte blocks unless told otherwise; 1K is what is measured.
        write_script(os.path.join(shim_dir, "sb"), 'exec /usr/bin/sb -k "$@"')
        for name, body in (shim or {}).items():
            write_script(os.path.join(shim_dir, name), body)
        env["PATH"] = shim_dir + os.pathsep + env.get("PATH", "")
        argv = [os.path.join(self.args.bin, "veltrix-sim"), "--rate", str(RATE), "--cradle", "slim",
                "--mode", mode, "--protocol", protocol, "--inbox", self.path("inbox", "x")[:-2],
                "--event-log", self.path("events.log"), "--no-stdin"]
        if self.link is not None:
            argv += ["--pace", "--latency", str(self.link)]
        if outbox:
            argv += ["--outbox", outbox]
        self.sim, pty = simproc.start(argv, self.dir, env)
        return pty

    def sendra(self, pty, proto, files=(), receive=False, directory=None, name="a", env=None):
        directory = directory or self.path("pc", "x")[:-2]
        argv = [os.path.join(self.args.bin, "sendra"), f"-ibench{os.getpid()}x{self.n}{name}",
                "-c", pty, "-b", str(RATE), "-h", "5", PROTO_SWITCH[proto], "-e",
                # Attached values: a separate value that starts with "/" is not taken.
                "-L" + self.path("log", name, "x")[:-2], "-d" + directory]
        if self.args.log_level is not None:
            argv.append(f"-l{self.args.log_level}")
        argv += ["-f"] if receive else list(files)
        return subprocess.Popen(argv, cwd=directory, env=env or self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def lrzsz(self, pty, argv, cwd):
        """lrzsz joined to the pty by socat; wait with lrzsz_result()."""
        cpu_file = self.path("lrzsz.cpu")
        # A script, since socat limits the length of its addresses (100 names are too long).
        script = self.path("lrzsz.sh")
        write_script(script, " ".join(["exec python3", os.path.join(HERE, "rusage_run.py"),
                                       cpu_file, *argv]))
        p = subprocess.Popen(["socat", f"{pty},raw,echo=0,b{RATE}", f"EXEC:{script}"], cwd=cwd,
                             stderr=subprocess.DEVNULL)
        return p, cpu_file

    def close(self):
        if self.display:
            self.display.terminate()
            self.display.wait()
        if self.sim:
            simproc.stop(self.sim)
        if self.failed:
            print(f"  failed run kept: {self.dir}", file=sys.stderr)
        elif not self.args.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def write_script(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


def make_files(directory, sizes):
    os.makedirs(directory, exist_ok=True)
    names = []
    for i, size in enumerate(sizes):
        name = f"f{i:03d}.bin" if len(sizes) > 1 else "bench.bin"
        with open(os.path.join(directory, name), "wb") as f:
            f.write(os.urandom(size))
        names.append(name)
    return names


def wait_cpu(proc, timeout):
    """Waits for a child of ours; (exit status, CPU seconds)."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            proc.kill()
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = -9
            return -9, usage.ru_utime + usage.ru_stime
        time.sleep(0.02)


def lrzsz_result(proc, cpu_file, timeout):
    """(exit status, CPU seconds) of the lrzsz program itself. socat's own status is no
    guide: it fails when a byte arrives after lrzsz has ended (a new invitation)."""
    wait_cpu(proc, timeout)
    try:
        with open(cpu_file) as f:
            cpu, _, rc = f.read().split()
        return int(rc), float(cpu)
    except (OSError, ValueError):
        return -1, float("nan")


def same_files(src_dir, dst_dir, names, padded=False):
    for name, got_name in names:
        try:
            with open(os.path.join(src_dir, name), "rb") as f:
                want = f.read()
            with open(os.path.join(dst_dir, got_name), "rb") as f:
                got = f.read()
        except OSError:
            return False
        if padded:
            if not got.startswith(want) or got[len(want):].strip(b"\x1a") or len(got) % 128:
                return False
        elif got != want:
            return False
    return True


# --- the transfers ---------------------------------------------------------------------------
# Each returns (seconds, cpu seconds of the PC-side program, ok).


def pc_sends(args, link, program, proto, sizes):
    run = Run(args, link, f"{program}-send")
    try:
        src = run.path("src", "x")[:-2]
        names = make_files(src, sizes)
        pty = run.start_sim("receive", "xmodem" if proto == "xmodem" else "ymodem")
        start = time.monotonic()
        if program == "sendra":
            p = run.sendra(pty, proto, [os.path.join(src, n) for n in names], directory=src)
            rc, cpu = wait_cpu(p, args.timeout)
        else:
            tool = ["sx", "-q", names[0]] if proto == "xmodem" else ["sb", "-q", "-k", *names]
            p, cpu_file = run.lrzsz(pty, tool, src)
            rc, cpu = lrzsz_result(p, cpu_file, args.timeout)
        elapsed = time.monotonic() - start
        if proto == "xmodem":
            ok = same_files(src, run.path("inbox", "x")[:-2], [(names[0], "xmodem-001.bin")], True)
        else:
            ok = same_files(src, run.path("inbox", "x")[:-2], [(n, n) for n in names])
        return run.outcome(elapsed, cpu, rc == 0 and ok, exit=rc, files_same=ok)
    finally:
        run.close()


def pc_receives(args, link, program, proto, sizes):
    run = Run(args, link, f"{program}-recv")
    try:
        outbox = run.path("outbox", "x")[:-2]
        names = make_files(outbox, sizes)
        dst = run.path("pc", "x")[:-2]
        pty = run.start_sim("send", "xmodem" if proto == "xmodem" else "ymodem", outbox=outbox)
        start = time.monotonic()
        if program == "sendra":
            env = None
            display = None
            if proto == "xmodem":
                # X-Modem carries no name: sendra asks for one. The dialog is answered with
                # Enter (its proposal) on a virtual X display of this run's own.
                display = start_display()
                run.display = display[0]
                env = dict(run.env, QT_QPA_PLATFORM="xcb", DISPLAY=display[1])
            p = run.sendra(pty, proto, receive=True, directory=dst, env=env)
            ended = threading.Event()
            if display:
                threading.Thread(target=accept_dialog, args=(p, display[1], ended),
                                 daemon=True).start()
            try:
                rc, cpu = wait_cpu(p, args.timeout)
            finally:
                ended.set()
            got = [(names[0], "xmodem.dat")] if proto == "xmodem" else [(n, n) for n in names]
        else:
            tool = ["rx", "-q", "-c", "xmodem.dat"] if proto == "xmodem" else ["rb", "-q"]
            p, cpu_file = run.lrzsz(pty, tool, dst)
            rc, cpu = lrzsz_result(p, cpu_file, args.timeout)
            got = [(names[0], "xmodem.dat")] if proto == "xmodem" else [(n, n) for n in names]
        elapsed = time.monotonic() - start
        ok = same_files(outbox, dst, got, padded=proto == "xmodem")
        return run.outcome(elapsed, cpu, rc == 0 and ok, exit=rc, files_same=ok)
    finally:
        run.close()


def sendra_to_sendra(args, link, program, proto, sizes):
    """Our sender on the simulator's pty, our receiver in the terminal's place. With lrzsz:
    sb on the PC side, rb in the terminal (the same as an lrzsz send row)."""
    if program == "lrzsz":
        return pc_sends(args, link, "lrzsz", "y1k", sizes)
    run = Run(args, link, "sendra-pair")
    try:
        src = run.path("src", "x")[:-2]
        names = make_files(src, sizes)
        dst = run.path("peer", "x")[:-2]
        peer_link = os.path.join(run.dir, "peer-tty")
        # The terminal's rb becomes a pty that the second sendra opens.
        shim = {"rb": f"exec socat STDIO PTY,link={peer_link},raw,echo=0,wait-slave"}
        pty = run.start_sim("receive", "ymodem", shim=shim)
        deadline = time.monotonic() + 10
        while not os.path.exists(peer_link) and time.monotonic() < deadline:
            time.sleep(0.02)
        receiver = run.sendra(peer_link, proto, receive=True, directory=dst, name="r")
        time.sleep(args.peer_start)  # the receiver's window and port come up first
        start = time.monotonic()
        p = run.sendra(pty, proto, [os.path.join(src, n) for n in names], directory=src, name="s")
        rc, cpu = wait_cpu(p, args.timeout)
        rrc, _ = wait_cpu(receiver, 30)
        elapsed = time.monotonic() - start
        ok = same_files(src, dst, [(n, n) for n in names])
        return run.outcome(elapsed, cpu, rc == 0 and rrc == 0 and ok, sender=rc, receiver=rrc,
                           files_same=ok)
    finally:
        run.close()


def accept_dialog(proc, display, ended):
    # Not proc.poll(): that would reap the process before wait_cpu() takes its CPU time.
    env = dict(os.environ, DISPLAY=display)
    while not ended.is_set():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), "--name", "."],
                             env=env, capture_output=True, text=True).stdout.split()
        if len(out) >= 2:
            # The newest visible window of the process is the modal dialog.
            subprocess.run(["xdotool", "windowfocus", "--sync", out[-1], "key", "Return"], env=env,
                           capture_output=True)
            ended.wait(1)  # answered: the dialog goes; if it stays, Enter again
            continue
        ended.wait(0.1)


# --- rows ------------------------------------------------------------------------------------

SINGLE = [
    # (row name, runner, protocol, programs)
    ("Y-Modem-1K send", pc_sends, "y1k", ("sendra", "lrzsz")),
    ("Y-Modem-1K receive", pc_receives, "y1k", ("sendra", "lrzsz")),
    ("Y-Modem-G receive from sb", pc_receives, "ymodem-g", ("sendra",)),
    ("Y-Modem-G sendra to sendra", sendra_to_sendra, "ymodem-g", ("sendra", "lrzsz")),
    ("X-Modem send", pc_sends, "xmodem", ("sendra", "lrzsz")),
    ("X-Modem receive", pc_receives, "xmodem", ("sendra", "lrzsz")),
]
# lrzsz's rb cannot invite G: the G rows are set beside the 1K transfer lrzsz does instead.
LRZSZ_STAND_IN = {"Y-Modem-G receive from sb": "Y-Modem-1K receive",
                  "batch 100 x 1 KiB sendra to sendra": "batch 100 x 1 KiB send"}
BATCH = [
    ("batch 100 x 1 KiB send", pc_sends, "y1k", ("sendra", "lrzsz")),
    ("batch 100 x 1 KiB receive", pc_receives, "y1k", ("sendra", "lrzsz")),
    # rb pauses about 2 s between files whoever sends (a second to be sure of each EOT, one
    # before it asks for the next name), which the send row cannot show past.
    # Set beside sb sending to rb, the send row's lrzsz figure.
    ("batch 100 x 1 KiB sendra to sendra", sendra_to_sendra, "y1k", ("sendra",)),
]


def big_size(args, link):
    # Unpaced, a 1 MiB file takes a fraction of a second: less than the spread of the
    # start-up that the differential subtracts.
    return args.size if link is not None else args.unpaced_size


def link_name(link):
    return "unpaced" if link is None else f"{link} ms"


def plan(args):
    jobs = []
    for link in args.links:
        repeats = args.repeat if link is None else 1
        for row, fn, proto, programs in SINGLE:
            if args.only and args.only.lower() not in row.lower():
                continue
            for program in programs:
                for size in (big_size(args, link), TINY):
                    for k in range(repeats):
                        jobs.append(((link, row, program, size, k), fn, proto, [size]))
        for row, fn, proto, programs in BATCH:
            if args.only and args.only.lower() not in row.lower():
                continue
            for program in programs:
                jobs.append(((link, row, program, "batch", 0), fn, proto, [1024] * args.batch))
    # The long ones first, so that the pool ends together.
    jobs.sort(key=lambda j: (j[0][3] == TINY, j[0][0] is None))
    return jobs


def run_all(args):
    results = {}
    jobs = plan(args)
    # An unpaced single-file row is bound by the machine, not the line: with other transfers
    # beside it, its time and CPU measure the sharing of the cores more than the programs.
    # Those rows get the machine to themselves, after the rest.
    solo = [j for j in jobs if j[0][0] is None and j[0][3] != "batch"]
    shared = [j for j in jobs if j not in solo]
    print(f"{len(shared)} transfers, {args.jobs} at a time; then {len(solo)} unpaced, "
          f"{args.unpaced_jobs} at a time", file=sys.stderr)
    run_pool(args, shared, args.jobs, results)
    run_pool(args, solo, args.unpaced_jobs, results)
    return results


def run_pool(args, jobs, width, results):
    with concurrent.futures.ThreadPoolExecutor(width) as pool:
        futures = {pool.submit(fn, args, key[0], key[2], proto, sizes): key
                   for key, fn, proto, sizes in jobs}
        for f in concurrent.futures.as_completed(futures):
            key = futures[f]
            try:
                results[key] = f.result()
            except Exception as e:  # a broken run is a failed row, not a broken benchmark
                results[key] = (float("nan"), float("nan"), False)
                print(f"  {key}: {e}", file=sys.stderr)
            el, cpu, ok = results[key]
            print(f"  {link_name(key[0]):>8} {key[1]:<36} {key[2]:<6} {key[3]!s:>8}: "
                  f"{el:7.2f} s, cpu {cpu:.3f} s{'' if ok else '  FAILED'}", file=sys.stderr)


def figures(args, results, link, row, program):
    """(bytes/s, cpu s per MiB, ok) of one row and program, or None."""
    if row.startswith("batch"):
        r = results.get((link, row, program, "batch", 0))
        if not r:
            return None
        el, cpu, ok = r
        size = 1024 * args.batch
        return size / el, cpu / (size / MIB), ok
    size = big_size(args, link)
    big = [results.get((link, row, program, size, k)) for k in range(args.repeat)]
    tiny = [results.get((link, row, program, TINY, k)) for k in range(args.repeat)]
    big = [b for b in big if b]
    tiny = [t for t in tiny if t]
    if not big or not tiny:
        return None
    ok = all(b[2] for b in big + tiny)
    d_el = statistics.median(b[0] for b in big) - statistics.median(t[0] for t in tiny)
    d_cpu = statistics.median(b[1] for b in big) - statistics.median(t[1] for t in tiny)
    extra = size - TINY
    if d_el <= 0:
        return float("inf"), d_cpu / (extra / MIB), ok
    return extra / d_el, d_cpu / (extra / MIB), ok


def stop_and_wait_bound(link, block, overhead, answer=1):
    """Share of the line a one-block-per-round-trip protocol can reach: the block's payload
    over the block on the line plus its answer and the two latencies."""
    wire = (block + overhead + answer) / LINE_BPS
    return block / LINE_BPS / (wire + 2 * link / 1000)


def report(args, results):
    rows = []
    misses = []
    names = [r[0] for r in SINGLE] + [b[0] for b in BATCH]
    header = (f"| link | transfer | sendra B/s | % line | lrzsz B/s | % line | ratio | "
              f"CPU s/MiB sendra | CPU s/MiB lrzsz | bound % |")
    rows.append(header)
    rows.append("|" + "---|" * 10)
    for link in args.links:
        for row in names:
            if args.only and args.only.lower() not in row.lower():
                continue
            ours = figures(args, results, link, row, "sendra")
            theirs = figures(args, results, link, LRZSZ_STAND_IN.get(row, row), "lrzsz")
            if not ours:
                continue
            bound = ""
            if link is not None and not row.startswith("batch"):
                if "G" in row.split()[0] or "-G" in row:
                    bound = f"{100 * 1024 / 1029:.1f}"
                elif row.startswith("X-Modem"):
                    bound = f"{100 * stop_and_wait_bound(link, 128, 4):.1f}"
                else:
                    bound = f"{100 * stop_and_wait_bound(link, 1024, 5):.1f}"
            ratio = ours[0] / theirs[0] if theirs and theirs[0] > 0 else float("nan")
            line = [link_name(link), row, f"{ours[0]:.0f}", f"{100 * ours[0] / LINE_BPS:.1f}",
                    f"{theirs[0]:.0f}" if theirs else "-",
                    f"{100 * theirs[0] / LINE_BPS:.1f}" if theirs else "-",
                    f"{ratio:.2f}", f"{ours[1]:.3f}", f"{theirs[1]:.3f}" if theirs else "-", bound]
            if not ours[2] or (theirs and not theirs[2]):
                line[1] += " (FAILED)"
                misses.append(f"{link_name(link)} {row}: a transfer failed")
            rows.append("| " + " | ".join(line) + " |")
            misses += check_targets(link, row, ours, theirs)
    return rows, misses


def check_targets(link, row, ours, theirs):
    misses = []
    where = f"{link_name(link)} {row}"
    pct = 100 * ours[0] / LINE_BPS
    if link == 2 and row == "Y-Modem-1K send" and pct < 94:
        misses.append(f"{where}: {pct:.1f} % of the line, target 94 %")
    if link is not None and "-G" in row and pct < 99:
        misses.append(f"{where}: {pct:.1f} % of the line, target 99 %")
    if not theirs:
        return misses
    ratio = ours[0] / theirs[0]
    if row.startswith("batch"):
        if ratio < 2:
            misses.append(f"{where}: {ratio:.2f} x lrzsz, target 2 x")
    elif ratio < 0.995:
        misses.append(f"{where}: {ratio:.3f} x lrzsz, target at least as fast")
    if link is None and not row.startswith("batch") and ours[1] > theirs[1]:
        misses.append(f"{where}: {ours[1]:.3f} CPU s/MiB, lrzsz {theirs[1]:.3f}")
    return misses


# --- idle ------------------------------------------------------------------------------------


def proc_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def proc_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def child_of(pid, name):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        ppid = int(text.rsplit(")", 1)[1].split()[1])
        if ppid == pid and comm == name:
            return int(entry)
    return None


def idle(args):
    """sendra with its window open and its port set up, then nothing; lrzsz's rb waiting."""
    out = {}
    run = Run(args, None, "idle")
    try:
        pty = run.start_sim("off")
        argv = [os.path.join(args.bin, "sendra"), f"-ibench{os.getpid()}idle", "-c", pty, "-b",
                str(RATE), "-h", "5", "-L" + run.path("log", "x")[:-2], "-d" + run.dir]
        p = subprocess.Popen(argv, cwd=run.dir, env=run.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(args.settle)
        before = proc_cpu(p.pid)
        time.sleep(args.idle)
        out["sendra"] = (proc_cpu(p.pid) - before, proc_rss_kib(p.pid))
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

        s = subprocess.Popen(["socat", f"{pty},raw,echo=0,b{RATE}", "EXEC:rb -q"], cwd=run.dir,
                             stderr=subprocess.DEVNULL)
        time.sleep(1)
        rb = child_of(s.pid, "rb")
        if rb:
            before = proc_cpu(rb)
            time.sleep(args.idle)
            out["rb"] = (proc_cpu(rb) - before, proc_rss_kib(rb))
        s.terminate()
        s.wait()
    finally:
        run.close()
    return out


# --- main ------------------------------------------------------------------------------------


DISPLAY_LOCK = threading.Lock()


def start_display():
    """(Xvfb process, display name) on the first free display from :90."""
    with DISPLAY_LOCK:
        return start_display_locked()


def start_display_locked():
    for n in range(90, 190):
        if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        x = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                return x, f":{n}"
            if x.poll() is not None:
                break
            time.sleep(0.1)
        if x.poll() is None:
            x.terminate()
            x.wait()
    raise RuntimeError("no Xvfb display")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", default="build/bin", help="where sendra and veltrix-sim are")
    ap.add_argument("--size", type=int, default=MIB, help="the single file's size (1 MiB)")
    ap.add_argument("--unpaced-size", type=int, default=8 * MIB,
                    help="the single file's size on the unpaced link (8 MiB)")
    ap.add_argument("--batch", type=int, default=100, help="files of 1 KiB in the batch rows")
    ap.add_argument("--latencies", default="0,2,8", help="paced links: one-way latencies in ms")
    ap.add_argument("--no-unpaced", action="store_true", help="leave out the unpaced link")
    ap.add_argument("--repeat", type=int, default=3, help="runs of each unpaced row (median)")
    ap.add_argument("--jobs", type=int, default=6, help="transfers at a time (each its own sim)")
    ap.add_argument("--unpaced-jobs", type=int, default=1,
                    help="unpaced single-file transfers at a time, run after the others")
    ap.add_argument("--only", help="only the rows whose name contains this")
    ap.add_argument("--idle", type=float, default=10, help="seconds of the idle measurement (0: none)")
    ap.add_argument("--settle", type=float, default=5, help="seconds before the idle measurement")
    ap.add_argument("--timeout", type=float, default=900, help="seconds a transfer may take")
    ap.add_argument("--peer-start", type=float, default=3, help=argparse.SUPPRESS)
    ap.add_argument("--keep", action="store_true", help="keep the scratch directories")
    ap.add_argument("--log-level", type=int, choices=range(7), metavar="0-6",
                    help="sendra's log level in the transfers (default: its own)")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.links = [int(x) for x in args.latencies.split(",") if x != ""]
    if not args.no_unpaced:
        args.links.append(None)
    for tool in ("socat", "sb", "rb", "sx", "rx", "Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"run_bench: {tool} is missing (scripts/setup.sh installs it)", file=sys.stderr)
            return 2

    started = time.monotonic()
    results = run_all(args)
    rows, misses = report(args, results)
    idle_figures = idle(args) if args.idle > 0 else {}

    print(f"\n115200 baud 8N1 (line rate {LINE_BPS:.0f} B/s), file {args.size} bytes "
          f"({args.unpaced_size} unpaced), batch {args.batch} x 1 KiB; "
          f"{time.monotonic() - started:.0f} s in all\n")
    print("\n".join(rows))
    if idle_figures:
        print(f"\nIdle for {args.idle:.0f} s (window open, port set up, nothing to do):\n")
        print("| program | CPU s | RSS KiB |")
        print("|---|---|---|")
        for name, (cpu, rss) in idle_figures.items():
            print(f"| {name} | {cpu:.2f} | {rss} |")
        if idle_figures.get("sendra", (0, 0))[0] > 0.05 * args.idle / 10:
            misses.append(f"idle sendra used {idle_figures['sendra'][0]:.2f} s of CPU")
    print()
    if misses:
        print("Targets missed:")
        for m in misses:
            print("  - " + m)
        return 1
    print("Every target met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
