"""What the interop matrix and the fault soak share: the real sendra program in a private
environment, veltrix-sim, a pty joined to a peer with a one-way latency, and the judgement of
a transfer's outcome from the files it left.

Run with Debian's python3; VELTRIX_BIN_DIR names the directory of sendra and veltrix-sim.
"""

import collections
import ctypes
import os
import random
import select
import signal
import socket
import subprocess
import tempfile
import threading
import time
import traceback
import tty

BIN = os.path.abspath(os.environ.get("VELTRIX_BIN_DIR", "build/bin"))
SUB = 0x1A

# Outcomes of one run, in the order the reports list them.
OK = "ok"
CLEAN_FAILURE = "clean failure"
CORRUPTED = "corrupted"
PARTIAL = "partial left"
HANG = "hang"
OUTCOMES = (OK, CLEAN_FAILURE, CORRUPTED, PARTIAL, HANG)


def _die_with_parent():
    # Runs in the child before exec: a rig killed by ctest's time-out takes its programs along
    # (they run in sessions of their own, so that a hung one can be killed with its children).
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def content(length, seed):
    """Reproducible bytes of every value, so that control bytes cross the line too."""
    return random.Random(seed).randbytes(length)


class Workspace:
    """A temporary directory with sendra's settings, runtime files and logs apart from every
    other run's, so that runs side by side never meet as one instance."""

    def __init__(self, prefix="veltrix-rig-", keep=None):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        # VELTRIX_RIG_KEEP=1 keeps every workspace (and VELTRIX_RIG_LOG_LEVEL=6 fills its log).
        self.keep = keep if keep is not None else bool(os.environ.get("VELTRIX_RIG_KEEP"))
        for sub in ("config", "runtime", "data", "log", "src", "dst"):
            os.makedirs(self.path(sub), exist_ok=True)
        os.chmod(self.path("runtime"), 0o700)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def env(self):
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=self.path("config"), XDG_RUNTIME_DIR=self.path("runtime"),
                   XDG_DATA_HOME=self.path("data"), QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def close(self):
        if not self.keep:
            subprocess.call(["rm", "-rf", self.dir])


def run_process(argv, timeout, **kwargs):
    """Runs argv to its end; its exit status, or None when it had to be killed."""
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=kwargs.pop("stderr", subprocess.DEVNULL),
                            start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
    return finish(proc, timeout)


LOG_LEVEL = int(os.environ.get("VELTRIX_RIG_LOG_LEVEL", "3"))


def sendra_argv(ws, port, switches, files=(), log_level=LOG_LEVEL):
    return [os.path.join(BIN, "sendra"), "-L" + ws.path("log"), "-l%d" % log_level,
            "-c", port, "-h5", "-b115200", *switches, "-e", *files]


def run_sendra(ws, port, switches, files=(), timeout=120, log_level=LOG_LEVEL):
    with open(ws.path("sendra.stderr"), "ab") as err:
        return run_process(sendra_argv(ws, port, switches, files, log_level), timeout,
                           env=ws.env(), cwd=ws.dir, stderr=err)


def start_sendra(ws, port, switches, files=(), log_level=LOG_LEVEL):
    with open(ws.path("sendra.stderr"), "ab") as err:
        return subprocess.Popen(sendra_argv(ws, port, switches, files, max(log_level, 4)),
                                env=ws.env(), cwd=ws.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True,
                                preexec_fn=_die_with_parent)


def wait_for_log(ws, proc, text, timeout=30):
    """Waits until sendra's log (level 4 or more) shows text; False if sendra ended first."""
    path = ws.path("log", "sendra_3.log")  # levels 3 and up share one file
    end = time.monotonic() + timeout
    while time.monotonic() < end and proc.poll() is None:
        try:
            with open(path, errors="replace") as f:
                if text in f.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    return False


class Sim:
    """veltrix-sim as a process, a slim cradle at 115200 by default."""

    def __init__(self, ws, *args, rfc2217=False):
        self.log = ws.path("events.log")
        argv = [os.path.join(BIN, "veltrix-sim"), "--cradle", "slim", "--rate", "115200",
                "--no-stdin", "--event-log", self.log,
                "--inbox", ws.path("inbox"), "--outbox", ws.path("outbox"), *args]
        if rfc2217:
            argv += ["--rfc2217", "0", "--no-pty"]
        self.proc = subprocess.Popen(argv, cwd=ws.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     preexec_fn=_die_with_parent)
        self.port = None
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("pty: ") and not rfc2217:
                self.port = line[5:]
            elif line.startswith("rfc2217: ") and rfc2217:
                self.port = line[9:]
            elif line == "ready":
                break
        if not self.port:
            self.close()
            raise RuntimeError("veltrix-sim did not start")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class LatencyPty:
    """A pty whose slave is the port sendra opens; its master is relayed to a peer program's
    standard input and output (a socket pair: lrzsz's receivers flush their tty after their
    last ACK, which on a pty can lose it), each byte delayed by a one-way latency."""

    def __init__(self, latency_ms):
        self.latency = latency_ms / 1000.0
        self.master, self.slave = os.openpty()
        # Raw before the peer speaks: a cooked slave would echo the peer's invitation back.
        tty.setraw(self.slave)
        self.port = os.ttyname(self.slave)
        self.peer_end, self.ours = socket.socketpair()
        self._stop = False
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()

    def _relay(self):
        queues = {self.master: collections.deque(), self.ours.fileno(): collections.deque()}
        target = {self.master: self.ours.fileno(), self.ours.fileno(): self.master}
        while not self._stop:
            now = time.monotonic()
            due = [q[0][0] for q in queues.values() if q]
            wait = max(0.0, min(due) - now) if due else 0.05
            ready, _, _ = select.select(list(queues), [], [], min(wait, 0.05))
            now = time.monotonic()
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""  # the master reads EIO while no one has the slave open
                if data:
                    queues[fd].append((now + self.latency, data))
            for source, q in queues.items():
                while q and q[0][0] <= now:
                    _, data = q.popleft()
                    try:
                        os.write(target[source], data)
                    except OSError:
                        pass

    def spawn(self, argv, cwd):
        """Starts the peer on the socket pair."""
        return subprocess.Popen(argv, cwd=cwd, stdin=self.peer_end, stdout=self.peer_end,
                                stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=_die_with_parent)

    def close(self):
        self._stop = True
        self._thread.join()
        for fd in (self.master, self.slave):
            os.close(fd)
        self.peer_end.close()
        self.ours.close()


def finish(proc, timeout):
    """Waits for a peer; its exit status, or None when it had to be killed."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None


def xmodem_intact(received, sent):
    """X-Modem carries no length: the file is the data and at most a block of SUB padding."""
    if received[:len(sent)] != sent:
        return False
    pad = received[len(sent):]
    return len(pad) < 1024 and all(b == SUB for b in pad)


def judge(status, expected, received_dir, xmodem=False):
    """The outcome of one run: status is the exit status of the program that reports (None:
    killed), expected maps names to their bytes, received_dir is where they had to land."""
    if status is None:
        return HANG
    names = set(os.listdir(received_dir)) if os.path.isdir(received_dir) else set()
    intact = wrong = 0
    for name, data in expected.items():
        if name not in names:
            continue
        with open(os.path.join(received_dir, name), "rb") as f:
            got = f.read()
        same = xmodem_intact(got, data) if xmodem else got == data
        intact += same
        wrong += not same
    if status == 0:
        return OK if intact == len(expected) else CORRUPTED
    return PARTIAL if wrong else CLEAN_FAILURE


def leftover_temporaries(directory):
    """Hidden temporary files a receive left behind."""
    if not os.path.isdir(directory):
        return []
    return [n for n in os.listdir(directory) if n.startswith(".sendra-")]


def run_together(runs):
    """Runs each callable on a thread of its own; returns what failed: the texts the runs
    returned and the tracebacks of those that raised (a run returns None when it came
    through)."""
    errors = [None] * len(runs)

    def one(i, run):
        try:
            errors[i] = run()
        except Exception:
            errors[i] = traceback.format_exc()

    threads = [threading.Thread(target=one, args=(i, run)) for i, run in enumerate(runs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = [e for e in errors if e]
    for e in failed:
        print(e)
    return failed
