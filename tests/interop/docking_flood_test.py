#!/usr/bin/env python3
"""A hostile network port: an RFC 2217 peer that toggles DSR as fast as it can. The real
sendra (offscreen) must log the first docking change as it stands and sum up the flood in
one line with a count, instead of a line per change."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ.get("VELTRIX_BIN_DIR", "")
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
COM_PORT = 44
NOTIFY_MODEMSTATE = 107
CTS, DSR, DELTA_DSR = 0x10, 0x20, 0x02


class HostilePeer:
    """Agrees to every option, confirms every setting, then toggles DSR."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.lock = threading.Lock()
        self.connected = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def send(self, data):
        with self.lock:
            try:
                self.conn.sendall(bytes(data))
            except OSError:
                pass  # sendra has gone

    def serve(self):
        self.conn, _ = self.listener.accept()
        self.connected.set()
        buf = b""
        while True:
            try:
                data = self.conn.recv(4096)
            except OSError:
                return
            if not data:
                return
            buf += data
            while True:
                i = buf.find(bytes([IAC]))
                if i < 0 or i + 1 >= len(buf):
                    buf = buf[i:] if i >= 0 else b""
                    break
                cmd = buf[i + 1]
                if cmd in (WILL, WONT, DO, DONT):
                    if i + 2 >= len(buf):
                        buf = buf[i:]
                        break
                    opt = buf[i + 2]
                    answer = {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}[cmd]
                    self.send([IAC, answer, opt])
                    buf = buf[i + 3:]
                elif cmd == SB:
                    end = buf.find(bytes([IAC, SE]), i)
                    if end < 0:
                        buf = buf[i:]
                        break
                    body = buf[i + 2:end]
                    if len(body) >= 2 and body[0] == COM_PORT and body[1] < 100:
                        # The server's answer to a command is the command + 100, same value.
                        self.send([IAC, SB, COM_PORT, body[1] + 100] + list(body[2:]) + [IAC, SE])
                    buf = buf[end + 2:]
                else:
                    buf = buf[i + 2:]

    def toggle(self, count, interval):
        dsr = 0
        for _ in range(count):
            dsr ^= DSR
            self.send([IAC, SB, COM_PORT, NOTIFY_MODEMSTATE, CTS | dsr | DELTA_DSR, IAC, SE])
            time.sleep(interval)


def main():
    tmp = tempfile.mkdtemp(prefix="docking-flood-")
    sendra = None
    try:
        peer = HostilePeer()
        logdir = os.path.join(tmp, "log")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_DATA_HOME=os.path.join(tmp, "data"), QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Talvern"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "Talvern", "sendra.conf"), "w") as f:
            # A fixed-rate cradle: the set-up asks nothing of the peer but the line settings.
            f.write('[Settings]\nPortName="rfc2217://127.0.0.1:%d"\nBaud=115200\nDockwell=5\n'
                    '[Logging]\nLogLevel=1\nLogPath="%s"\n' % (peer.port, logdir))
        sendra = subprocess.Popen([os.path.join(BIN, "sendra"), "-d", os.path.join(tmp, "xfer")],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = os.path.join(logdir, "sendra_1.log")

        def text():
            try:
                with open(log, errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        if not peer.connected.wait(30):
            print("sendra did not connect", file=sys.stderr)
            return 1
        # The set-up's own docking report comes first.
        reported = re.compile(r"Dockwell (?:un)?docked\n")
        end = time.monotonic() + 30
        while not reported.search(text()) and time.monotonic() < end:
            time.sleep(0.1)
        if not reported.search(text()):
            print("no docking report after the set-up:\n" + text(), file=sys.stderr)
            return 1
        time.sleep(1.5)
        toggles = 1000
        peer.toggle(toggles, 0.002)
        # Quiet again: the sum follows within about a second.
        end = time.monotonic() + 15
        sums = []
        while time.monotonic() < end:
            sums = re.findall(r"\] +[0-9.]+ Dockwell docked/undocked: (\d+) times? in ([0-9.]+) s\n",
                              text())
            if sums and sum(int(n) for n, _ in sums) + 2 >= toggles * 0.9:
                break
            time.sleep(0.2)
        single = re.findall(r"\] +[0-9.]+ Dockwell (?:docked|undocked)\n", text())
        counted = sum(int(n) for n, _ in sums)
        failures = []
        # One line for the set-up's report, one for the flood's first change.
        if len(single) > 2:
            failures.append("%d docking lines of their own" % len(single))
        if counted + len(single) < toggles * 0.9:
            failures.append("%d changes counted of %d" % (counted, toggles))
        if failures:
            print("; ".join(failures) + ":\n" + text()[-3000:], file=sys.stderr)
            return 1
        print("%d changes: %d lines of their own, sums %s" % (toggles, len(single), sums))
        return 0
    finally:
        if sendra:
            sendra.send_signal(signal.SIGTERM)
            try:
                sendra.wait(20)
            except subprocess.TimeoutExpired:
                sendra.kill()
                sendra.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
