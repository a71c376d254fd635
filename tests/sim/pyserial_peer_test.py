"""veltrix-sim against an independent client: pyserial, over RFC 2217 and over the pty.

Run with Debian's python3 (python3-serial); VELTRIX_BIN_DIR names the directory of
veltrix-sim. Each test class is one ctest entry: python3 pyserial_peer_test.py ClassName
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import serial

BIN = os.environ.get("VELTRIX_BIN_DIR", "build/bin")
ESC = b"\x1b"


class Sim:
    """veltrix-sim as a process; control lines go to its standard input."""

    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix="veltrix-sim-py-")
        self.log = os.path.join(self.dir, "events.log")
        self.proc = subprocess.Popen(
            [os.path.join(BIN, "veltrix-sim"), "--event-log", self.log, *args],
            cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.pty = self.url = None
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("pty: "):
                self.pty = line[5:]
            elif line.startswith("rfc2217: "):
                self.url = line[9:]
            elif line == "ready":
                return
        raise RuntimeError("veltrix-sim did not start")

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        return self.proc.stdout.readline().strip()

    def events(self):
        with open(self.log) as f:
            return f.read()

    def close(self):
        try:
            self.command("quit")
            self.proc.wait(5)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.proc.stdin.close()
            self.proc.stdout.close()
            shutil.rmtree(self.dir, ignore_errors=True)


def wait_until(predicate, timeout=2.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def read_until_quiet(port, quiet=0.3):
    port.timeout = quiet
    data = bytearray()
    while True:
        chunk = port.read(4096)
        if not chunk:
            return bytes(data)
        data += chunk


def legacy_query(port):
    """The cradle dialogue with its guard times: ESC ZMT, then V; the reply within 100 ms."""
    port.reset_input_buffer()
    time.sleep(0.11)
    for b in ESC + b"ZMT":
        port.write(bytes([b]))
        time.sleep(0.005)
    time.sleep(0.11)
    port.write(b"V")
    time.sleep(0.005)
    port.timeout = 0.1
    return port.read(19)


def legacy_set_rate(port, code):
    time.sleep(0.11)
    for b in ESC + b"ZMTB" + code:
        port.write(bytes([b]))
        time.sleep(0.005)


class Rfc2217Peer(unittest.TestCase):
    def setUp(self):
        self.sim = Sim("--no-pty", "--rfc2217", "0", "--mode", "echo", "--cradle", "legacy",
                       "--rate", "9600")
        self.port = serial.serial_for_url(self.sim.url, 9600, timeout=1)

    def tearDown(self):
        self.port.close()
        self.sim.close()

    def echo(self, data):
        self.port.write(data)
        return read_until_quiet(self.port, 0.2)

    def test_data_with_0xff_and_rate_changes(self):
        data = b"\xff\x00\xff\xff" + bytes(range(256)) + b"\xff"
        self.assertEqual(self.echo(data), data)
        self.port.baudrate = 19200
        self.assertNotEqual(self.echo(b"hello, cradle"), b"hello, cradle")
        self.port.baudrate = 9600
        self.assertEqual(self.echo(data), data)
        events = self.sim.events()
        self.assertIn("pc: rate 19200 (RFC 2217)", events)
        self.assertIn("pc: rate 9600 (RFC 2217)", events)

    def test_cts_and_dsr_follow_the_cradle(self):
        self.assertTrue(self.port.cts)
        self.assertTrue(self.port.dsr)
        self.assertEqual(self.sim.command("undock"), "ok")
        self.assertTrue(wait_until(lambda: not self.port.dsr))
        self.assertTrue(self.port.cts)
        self.assertEqual(self.sim.command("cable broken"), "ok")
        self.assertTrue(wait_until(lambda: not self.port.cts))
        self.sim.command("cable ok")
        self.sim.command("dock")
        self.assertTrue(wait_until(lambda: self.port.cts and self.port.dsr))
        # A line fault drops CTS for a while, then it comes back by itself.
        self.assertEqual(self.sim.command("cts-drop 400"), "ok")
        self.assertTrue(wait_until(lambda: not self.port.cts))
        self.assertTrue(wait_until(lambda: self.port.cts))

    def test_cts_flow_control_holds_data_while_cts_is_off(self):
        self.port.rtscts = True
        self.sim.command("cable broken")
        self.assertTrue(wait_until(lambda: not self.port.cts))
        self.port.write(b"held back")
        self.assertEqual(read_until_quiet(self.port, 0.3), b"")
        self.sim.command("cable ok")
        self.assertEqual(read_until_quiet(self.port, 0.3), b"held back")
        self.assertIn("pc: CTS flow control on", self.sim.events())

    def test_legacy_dialogue_and_rate_command(self):
        self.assertEqual(legacy_query(self.port), b"V2.10")
        legacy_set_rate(self.port, b"6")
        self.port.baudrate = 19200
        self.assertEqual(legacy_query(self.port), b"V2.10")
        self.port.baudrate = 9600
        self.assertNotEqual(legacy_query(self.port), b"V2.10")
        self.assertIn("cradle: rate command B6: now at 19200", self.sim.events())


class IrAdapterPeer(unittest.TestCase):
    """DTR and RTS travel over RFC 2217 only; the IR adapter is programmed by them."""

    def test_dtr_reset_and_rts_pulses_set_the_rate(self):
        sim = Sim("--no-pty", "--rfc2217", "0", "--mode", "echo", "--cradle", "ir-adapter")
        try:
            port = serial.serial_for_url(sim.url, 57600, timeout=1)
            port.write(b"before")
            self.assertNotEqual(read_until_quiet(port, 0.2), b"before")  # adapter at 9600
            port.dtr = False
            port.dtr = True
            for _ in range(2):
                port.rts = False
                port.rts = True
            port.write(b"after")
            self.assertEqual(read_until_quiet(port, 0.2), b"after")
            port.close()
            events = sim.events()
            self.assertIn("pc: DTR off", events)
            self.assertIn("cradle: IR adapter programmed with 2 RTS pulses: 57600", events)
            self.assertIn("cradle-rate=57600", sim.command("status"))
        finally:
            sim.close()


class PtyPeer(unittest.TestCase):
    def test_legacy_at_19200_answers_only_at_19200(self):
        sim = Sim("--cradle", "legacy", "--rate", "19200", "--mode", "off")
        try:
            port = serial.Serial(sim.pty, 9600, timeout=0.2)
            self.assertNotEqual(legacy_query(port), b"V2.10")
            port.baudrate = 19200
            self.assertEqual(legacy_query(port), b"V2.10")
            port.baudrate = 38400
            self.assertNotEqual(legacy_query(port), b"V2.10")
            port.close()
            events = sim.events()
            self.assertIn("pc: rate 19200 (pty)", events)
            self.assertEqual(events.count("version query at 19200"), 1)
        finally:
            sim.close()


class SeededFaults(unittest.TestCase):
    """A fault run with the same seed and the same bytes gives the same result again."""

    def run_once(self, seed):
        sim = Sim("--no-pty", "--rfc2217", "0", "--mode", "echo", "--cradle", "slim", "--rate",
                  "115200", "--seed", str(seed), "--ber", "0.001", "--drop", "0.002",
                  "--garbage", "0.002:8")
        try:
            port = serial.serial_for_url(sim.url, 115200, timeout=1)
            data = bytes((i * 37 + (i >> 5)) & 0xFF for i in range(3000))
            for i in range(0, len(data), 500):
                port.write(data[i:i + 500])
                time.sleep(0.01)
            got = read_until_quiet(port)
            port.close()
            # Each direction draws its own faults; how the two interleave in time may vary.
            texts = [line.split(" ", 1)[1] for line in sim.events().splitlines()]
            faults = {direction: [t for t in texts if t.startswith("line: " + direction)]
                      for direction in ("to cradle", "to PC")}
            return got, faults
        finally:
            sim.close()

    def test_same_seed_same_faults(self):
        with ThreadPoolExecutor(3) as pool:
            runs = list(pool.map(self.run_once, (5, 5, 6)))
        (first, first_faults), (again, again_faults), (other, _) = runs
        self.assertTrue(first_faults["to cradle"] and first_faults["to PC"])
        self.assertEqual(first, again)
        self.assertEqual(first_faults, again_faults)
        self.assertNotEqual(first, other)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
