#!/usr/bin/env python3
"""sendra's automation object driven by a real D-Bus client (dbus-python).

The outer run prepares temporary settings and data directories, lets an interactive start
of sendra write the factory's service file, and reruns itself under dbus-run-session; the
inner run is the client. Every server is a real sendra process started by the factory;
the terminal is veltrix-sim over RFC 2217.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ.get("VELTRIX_BIN_DIR", "")
SERVICE = "com.talvern.Sendra2"
IFACE = "Sendra2.Application"
PATH = "/Sendra2/Application"
BUSY = 0xA0000001 - (1 << 32)


def private(path):
    """No folder from path up to the root may be written by others than its owner: the rule
    by which an interactive start registers a factory at all."""
    path = os.path.realpath(path)
    while True:
        if os.stat(path).st_mode & 0o022:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def private_base():
    """A folder for the run and, where the build tree is not private (a clone in the system's
    temporary folder), a copy of the built programs in it, so that the factory is registered.
    """
    global BIN
    if private(os.getcwd()) and private(BIN):
        return tempfile.mkdtemp(prefix="sendra-automation-", dir=os.getcwd())
    tmp = tempfile.mkdtemp(prefix="sendra-automation-", dir=os.path.expanduser("~"))
    copy = os.path.join(tmp, "bin")
    shutil.copytree(BIN, copy, symlinks=True)
    BIN = copy
    os.environ["VELTRIX_BIN_DIR"] = copy
    return tmp


def outer():
    # Not in the system's temporary folder: others may write there, and a factory below it
    # is never registered (the quoted copy of the programs below must be).
    tmp = private_base()
    try:
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_DATA_HOME=os.path.join(tmp, "data"),
                   XDG_RUNTIME_DIR=os.path.join(tmp, "run"),
                   QT_QPA_PLATFORM="offscreen", AUTOMATION_TMP=tmp)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        # Servers open a port that is not there until their client names one, and log here.
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Talvern"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "Talvern", "sendra.conf"), "w") as f:
            f.write('[Settings]\nPortName="%s"\n[Logging]\nLogLevel=3\nLogPath="%s"\n'
                    % (os.path.join(tmp, "no-such-port"), os.path.join(tmp, "log")))
        # An interactive start registers the factory for the user ("-e" alone ends at once).
        subprocess.run([os.path.join(BIN, "sendra"), "-e"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        service = os.path.join(env["XDG_DATA_HOME"], "dbus-1/services", SERVICE + ".service")
        if not os.path.exists(service):
            print("the interactive start wrote no service file", file=sys.stderr)
            return 1
        with open(service) as f:
            text = f.read()
        if "Exec='%s'" % os.path.realpath(os.path.join(BIN, "sendra-automation")) not in text:
            print("service file does not name the factory:\n" + text, file=sys.stderr)
            return 1
        if not activates_from_a_quoted_path(tmp, env):
            return 1
        if not a_server_beside_a_window_on_a_display(tmp, env):
            return 1
        # Names of tests on the command line run only those.
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "inner"]
                              + sys.argv[1:], env=env, timeout=300).returncode
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def activates_from_a_quoted_path(tmp, env):
    """The programs installed where the path has a quote and blanks: the service file that
    an interactive start writes must still start the factory, and the factory sendra."""
    bindir = os.path.join(tmp, "it's a \"dir\"", "bin $HOME")
    os.makedirs(bindir)
    for program in ("sendra", "sendra-automation"):
        shutil.copy2(os.path.join(BIN, program), bindir)
    quoted = dict(env, XDG_DATA_HOME=os.path.join(tmp, "data-quoted"))
    subprocess.run([os.path.join(bindir, "sendra"), "-e"], env=quoted, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    client = ("import dbus,os\n"
              "b=dbus.SessionBus()\n"
              "n=b.get_object('%s','/com/talvern/Sendra2').CreateInstance("
              "dbus_interface='com.talvern.Sendra2.Factory',timeout=60)\n"
              "p=int(b.get_object('org.freedesktop.DBus','/org/freedesktop/DBus')"
              ".GetConnectionUnixProcessID(n,dbus_interface='org.freedesktop.DBus'))\n"
              "print(os.readlink('/proc/%%d/exe'%%p))\n" % SERVICE)
    run = subprocess.run(["dbus-run-session", "--", sys.executable, "-c", client], env=quoted,
                         timeout=120, capture_output=True, text=True)
    if run.returncode != 0 or run.stdout.strip() != os.path.join(bindir, "sendra"):
        print("no server from the quoted path:\n" + run.stdout + run.stderr, file=sys.stderr)
        return False
    return True


def a_server_beside_a_window_on_a_display(tmp, env):
    """On a display a box waits for the user. The user's window holds the log files of the
    settings; a server started meanwhile must not wait on a box about them, so its client's
    CreateInstance is answered (the factory gives up on a server after 30 s). That server
    then shows a box of its own (its stored port is not there); when its client leaves, the
    box must not keep it running."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        print("no Xvfb: the server beside a window on a display is not tried", file=sys.stderr)
        return True
    read_end, write_end = os.pipe()
    display_server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp",
                                       "-screen", "0", "1024x768x24"], pass_fds=(write_end,),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    shown = {k: v for k, v in env.items() if k != "QT_QPA_PLATFORM"}
    shown["DISPLAY"] = ":" + number
    window = subprocess.Popen([os.path.join(BIN, "sendra")], env=shown,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        held = os.path.join(tmp, "log", "sendra_1.log")
        if not wait_until(lambda: os.path.exists(held), 20):
            print("the window opened no log", file=sys.stderr)
            return False
        # The client prints its server's process id and whether that server shows a box
        # (a window of the program's name beside the main window), then leaves.
        client = ("import dbus,shutil,subprocess,time\n"
                  "b=dbus.SessionBus()\n"
                  "n=b.get_object('%s','/com/talvern/Sendra2').CreateInstance("
                  "dbus_interface='com.talvern.Sendra2.Factory',timeout=28)\n"
                  "p=int(b.get_object('org.freedesktop.DBus','/org/freedesktop/DBus')"
                  ".GetConnectionUnixProcessID(n,dbus_interface='org.freedesktop.DBus'))\n"
                  "box='unknown'\n"
                  "if shutil.which('xdotool'):\n"
                  "    end=time.monotonic()+10\n"
                  "    while box!='box' and time.monotonic()<end:\n"
                  "        r=subprocess.run(['xdotool','search','--onlyvisible','--pid',str(p),"
                  "'--name','^Sendra$'],capture_output=True,text=True)\n"
                  "        box='box' if r.stdout.split() else 'no box'\n"
                  "        time.sleep(0.1)\n"
                  "open(%r,'w').write('%%d %%s'%%(p,box))\n"
                  % (SERVICE, os.path.join(tmp, "beside-window.answer")))
        # Output to a file, not a pipe: a server that outlives its client would hold a pipe.
        log = os.path.join(tmp, "beside-window.log")
        with open(log, "w") as out:
            code = subprocess.run(["dbus-run-session", "--", sys.executable, "-c", client],
                                  env=shown, timeout=90, stdout=out,
                                  stderr=subprocess.STDOUT).returncode
        answer = os.path.join(tmp, "beside-window.answer")
        words = []
        if os.path.exists(answer):
            with open(answer) as f:
                words = f.read().split(None, 1)
        if code != 0 or len(words) < 2:
            with open(log) as f:
                print("no server beside the window:\n" + f.read(), file=sys.stderr)
            return False
        pid, box = int(words[0]), words[1]
        if box == "no box":
            print("the server showed no box about its port", file=sys.stderr)
            return False
        if not wait_until(lambda: not pid_alive(pid), 10):
            print("server %d still runs after its client left (box: %s)" % (pid, box),
                  file=sys.stderr)
            os.kill(pid, signal.SIGKILL)
            return False
        return True
    finally:
        window.terminate()
        try:
            window.wait(10)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()
        display_server.terminate()
        display_server.wait()


class Sim:
    def __init__(self, tmp, mode):
        self.inbox = os.path.join(tmp, mode, "inbox")
        self.outbox = os.path.join(tmp, mode, "outbox")
        os.makedirs(self.inbox)
        os.makedirs(self.outbox)
        self.proc = subprocess.Popen(
            [os.path.join(BIN, "veltrix-sim"), "--rfc2217", "0", "--no-pty", "--inbox", self.inbox,
             "--outbox", self.outbox, "--mode", mode],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd=tmp)
        self.url = None
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("rfc2217: "):
                self.url = line[len("rfc2217: "):]
            if line == "ready":
                break

    def stop(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(10)
        except Exception:
            self.proc.kill()


def wait_until(predicate, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended too.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


class Automation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import dbus
        cls.dbus = dbus
        cls.tmp = os.environ["AUTOMATION_TMP"]
        cls.rx_sim = Sim(cls.tmp, "receive")
        cls.tx_sim = Sim(cls.tmp, "send")

    @classmethod
    def tearDownClass(cls):
        cls.rx_sim.stop()
        cls.tx_sim.stop()

    def setUp(self):
        self.buses = []

    def tearDown(self):
        # A client that leaves takes its servers with it; the next test starts afresh (one
        # connection may hold only a few servers).
        for bus in self.buses:
            bus.close()

    def create(self, bus=None):
        if bus is None:
            bus = self.dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            self.buses.append(bus)
        factory = bus.get_object(SERVICE, "/com/talvern/Sendra2")
        name = str(factory.CreateInstance(dbus_interface="com.talvern.Sendra2.Factory", timeout=60))
        obj = bus.get_object(name, PATH, introspect=False)
        return name, obj

    def get(self, obj, prop):
        return obj.Get(IFACE, prop, dbus_interface="org.freedesktop.DBus.Properties")

    def set(self, obj, prop, value):
        # Without introspection dbus-python needs to be told that the value is a variant.
        if isinstance(value, bool):
            value = self.dbus.Boolean(value, variant_level=1)
        elif isinstance(value, str):
            value = self.dbus.String(value, variant_level=1)
        else:
            value = type(value)(value, variant_level=1)
        obj.Set(IFACE, prop, value, dbus_interface="org.freedesktop.DBus.Properties")

    def call(self, obj, method, *args):
        return getattr(obj, method)(*args, dbus_interface=IFACE, timeout=30)

    def wait_idle(self, obj, timeout=30.0):
        self.assertTrue(wait_until(lambda: not self.call(obj, "IsBusy"), timeout), "still busy")

    def server_pid(self, bus, name):
        return int(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                   .GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus"))

    def test_status_before_any_job_types_and_property_access(self):
        _, obj = self.create()
        self.wait_idle(obj)
        self.assertEqual(self.get(obj, "ErrorStatus"), 21)
        self.assertEqual(self.get(obj, "ErrorString"), "The device is not ready.")
        self.assertIsInstance(self.get(obj, "ErrorStatus"), self.dbus.Int32)
        self.assertIsInstance(self.get(obj, "OverwriteWarning"), self.dbus.Boolean)
        self.assertIsInstance(self.call(obj, "GetSecurity"), self.dbus.Int16)
        with self.assertRaises(self.dbus.DBusException) as read_write_only:
            self.get(obj, "Visible")
        self.assertEqual(read_write_only.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.InvalidArgs")
        with self.assertRaises(self.dbus.DBusException) as write_read_only:
            self.set(obj, "ErrorStatus", self.dbus.Int32(0))
        self.assertEqual(write_read_only.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.PropertyReadOnly")
        everything = obj.GetAll(IFACE, dbus_interface="org.freedesktop.DBus.Properties")
        self.assertNotIn("Visible", everything)
        self.assertIn("ErrorStatus", everything)
        xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        self.assertIn('<property name="Visible" type="i" access="write">', xml)
        self.assertIn('<property name="ErrorStatus" type="i" access="read">', xml)
        order = [xml.index('name="%s"' % m) for m in (
            "XferDirectory", "OverwriteWarning", "OverwriteAutoBackup", "ErrorStatus", "ErrorString",
            "Visible", "ProgressMsg", "Progress", "Protocol", "ReceiveFile", "SetPort", "TransmitFile",
            "IsBusy", "SelectAndTransmitFile", "ConfigSheet", "ReceiveFilesContinuous", "IsReceivedFile",
            "GetReceivedFileName", "Abort", "GetSecurity", "SetSecurity", "SetPosition")]
        self.assertEqual(order, sorted(order))

    def test_typical_transmit_sequence(self):
        _, obj = self.create()
        xfer = os.path.join(self.tmp, "xfer-tx")
        self.set(obj, "XferDirectory", xfer)
        self.assertEqual(self.get(obj, "XferDirectory").rstrip("/"), xfer)
        self.set(obj, "Protocol", self.dbus.Int32(0))
        self.assertEqual(self.get(obj, "Protocol"), 0)
        self.set(obj, "OverwriteWarning", False)
        self.assertFalse(self.get(obj, "OverwriteWarning"))
        self.assertTrue(self.call(obj, "SetPort", self.rx_sim.url, -1, -1))
        self.wait_idle(obj)
        self.assertEqual(self.get(obj, "ErrorStatus"), 0)

        data = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(60000))
        source = os.path.join(self.tmp, "report.bin")
        with open(source, "wb") as f:
            f.write(data)
        self.assertTrue(self.call(obj, "TransmitFile", source))
        # Busy at once, before the worker has reported anything (the in-process window test
        # checks that without a bus round trip in between; here a loaded client may ask late).
        self.assertTrue(self.call(obj, "IsBusy") or os.path.exists(os.path.join(self.rx_sim.inbox, "report.bin")))
        percents, texts = set(), set()
        end = time.monotonic() + 60
        while self.call(obj, "IsBusy") and time.monotonic() < end:
            percents.add(int(self.get(obj, "Progress")))
            texts.add(str(self.get(obj, "ProgressMsg")))
            time.sleep(0.02)
        self.assertFalse(self.call(obj, "IsBusy"))
        self.assertEqual(self.get(obj, "ErrorStatus"), 0, self.get(obj, "ErrorString"))
        self.assertTrue(all(0 <= p <= 100 for p in percents), percents)
        self.assertTrue(any(t for t in texts), texts)
        with open(os.path.join(self.rx_sim.inbox, "report.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

        # A file that is not there: the failure shows in ErrorStatus, the call itself works.
        self.assertTrue(self.call(obj, "TransmitFile", os.path.join(self.tmp, "missing.bin")))
        self.wait_idle(obj)
        self.assertNotIn(self.get(obj, "ErrorStatus"), (0, BUSY))
        self.assertTrue(self.get(obj, "ErrorString"))

    def test_receive_two_files_read_back_in_order(self):
        names = ["alpha.txt", "beta.dat"]
        for i, name in enumerate(names):
            with open(os.path.join(self.tx_sim.outbox, name), "wb") as f:
                f.write(bytes([65 + i]) * (1500 + 700 * i))
        _, obj = self.create()
        xfer = os.path.join(self.tmp, "xfer-rx")
        self.set(obj, "XferDirectory", xfer)
        self.assertTrue(self.call(obj, "SetPort", self.tx_sim.url, -1, -1))
        # Busy until SetPort's own set-up has reported, even when the set-up of the stored
        # port at the server's start reports in between: once idle, the result is SetPort's.
        self.wait_idle(obj)
        self.assertEqual(self.get(obj, "ErrorStatus"), 0, self.get(obj, "ErrorString"))
        self.assertFalse(self.call(obj, "IsReceivedFile"))
        # No check of IsBusy at once: the simulator does not pace the line, so the two small
        # files may be in before a loaded client asks; the received list tells that it ran.
        self.assertTrue(self.call(obj, "ReceiveFile"))
        self.wait_idle(obj, 60)
        self.assertEqual(self.get(obj, "ErrorStatus"), 0, self.get(obj, "ErrorString"))
        got = []
        while self.call(obj, "IsReceivedFile"):
            got.append(os.path.basename(str(self.call(obj, "GetReceivedFileName"))))
        self.assertEqual(got, names)
        self.assertEqual(self.call(obj, "GetReceivedFileName"), "")
        for name in names:
            with open(os.path.join(xfer, name), "rb") as a, open(os.path.join(self.tx_sim.outbox, name), "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_window_members(self):
        _, obj = self.create()
        self.call(obj, "SetSecurity", self.dbus.Int16(5))
        self.assertEqual(self.call(obj, "GetSecurity"), 5)
        self.call(obj, "SetSecurity", self.dbus.Int16(0))
        self.assertEqual(self.call(obj, "GetSecurity"), 0)
        self.set(obj, "Visible", self.dbus.Int32(-1))
        self.set(obj, "Visible", self.dbus.Int32(0))
        self.call(obj, "SetPosition", -1, -1, 5)
        self.call(obj, "SetPosition", 10, 20, 1)

    def test_two_clients_get_two_processes_and_only_their_own(self):
        bus_a = self.dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        bus_b = self.dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        name_a, obj_a = self.create(bus_a)
        name_b, _ = self.create(bus_b)
        self.assertNotEqual(name_a, name_b)
        pid_a, pid_b = self.server_pid(bus_a, name_a), self.server_pid(bus_a, name_b)
        self.assertNotEqual(pid_a, pid_b)
        self.assertTrue(self.call(obj_a, "IsBusy") in (True, False))
        foreign = bus_b.get_object(name_a, PATH, introspect=False)
        with self.assertRaises(self.dbus.DBusException) as denied:
            self.call(foreign, "IsBusy")
        self.assertEqual(denied.exception.get_dbus_name(), "org.freedesktop.DBus.Error.AccessDenied")
        # A client that goes away takes its server with it.
        bus_a.close()
        bus_b.close()
        self.assertTrue(wait_until(lambda: not pid_alive(pid_a) and not pid_alive(pid_b), 20))

    def test_a_client_that_dies_leaves_no_server(self):
        code = ("import dbus,sys,time\n"
                "b=dbus.SessionBus()\n"
                "n=b.get_object('%s','/com/talvern/Sendra2').CreateInstance("
                "dbus_interface='com.talvern.Sendra2.Factory',timeout=60)\n"
                "p=b.get_object('org.freedesktop.DBus','/org/freedesktop/DBus')"
                ".GetConnectionUnixProcessID(n,dbus_interface='org.freedesktop.DBus')\n"
                "print(int(p),flush=True)\n"
                "time.sleep(60)\n" % SERVICE)
        client = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
        pid = int(client.stdout.readline())
        self.assertTrue(pid_alive(pid))
        client.send_signal(signal.SIGKILL)
        client.wait()
        self.assertTrue(wait_until(lambda: not pid_alive(pid), 20), "server %d still runs" % pid)

    # A client in a process of its own: it creates a server, sends one call without waiting
    # for the answer, says who it is, and then only sleeps (no further message).
    CLIENT = ("import dbus,dbus.lowlevel,sys,time\n"
              "b=dbus.SessionBus()\n"
              "n=str(b.get_object('%s','/com/talvern/Sendra2').CreateInstance("
              "dbus_interface='com.talvern.Sendra2.Factory',timeout=60))\n"
              "p=b.get_object('org.freedesktop.DBus','/org/freedesktop/DBus')"
              ".GetConnectionUnixProcessID(n,dbus_interface='org.freedesktop.DBus')\n"
              "if sys.argv[1]:\n"
              "    b.send_message(dbus.lowlevel.MethodCallMessage(n,'%s','%s',sys.argv[1]))\n"
              "print(int(p),b.get_unique_name(),flush=True)\n"
              "time.sleep(120)\n" % (SERVICE, PATH, IFACE))

    def server_log(self, client_name):
        """The text of the level-1 log file of the server that serves client_name."""
        log = os.path.join(self.tmp, "log")
        for name in sorted(os.listdir(log)) if os.path.isdir(log) else []:
            if not name.endswith("_1.log"):
                continue
            with open(os.path.join(log, name), errors="replace") as f:
                text = f.read()
            if "Automation client: " + client_name + "\n" in text:
                return text
        return ""

    def test_a_modal_call_runs_at_once_and_ends_with_its_client(self):
        # The dialog of the call is open without any further message of the client; when
        # the client goes, the dialog is cancelled and the server ends.
        for method, opened in (("ConfigSheet", "CSendraDlg::OnConfig"),
                               ("SelectAndTransmitFile", "OnTxFile"),
                               ("", "")):
            with self.subTest(method=method or "no call"):
                client = subprocess.Popen([sys.executable, "-c", self.CLIENT, method],
                                          stdout=subprocess.PIPE, text=True)
                try:
                    pid, name = client.stdout.readline().split()
                    pid = int(pid)
                    self.assertTrue(wait_until(lambda: opened in self.server_log(name), 15),
                                    "%s did not start: %s" % (method, self.server_log(name)))
                    self.assertTrue(pid_alive(pid))
                finally:
                    client.send_signal(signal.SIGKILL)
                    client.wait()
                    client.stdout.close()
                self.assertTrue(wait_until(lambda: not pid_alive(pid), 10),
                                "server %d still runs after its client left" % pid)

    def test_servers_are_capped_per_client_process(self):
        # One process opening a connection per server: the cap counts the process.
        buses = [self.dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
                 for _ in range(5)]
        names = [str(bus.get_object(SERVICE, "/com/talvern/Sendra2").CreateInstance(
            dbus_interface="com.talvern.Sendra2.Factory", timeout=60)) for bus in buses[:4]]
        pids = [self.server_pid(buses[0], n) for n in names]
        with self.assertRaises(self.dbus.DBusException) as refused:
            buses[4].get_object(SERVICE, "/com/talvern/Sendra2").CreateInstance(
                dbus_interface="com.talvern.Sendra2.Factory", timeout=60)
        self.assertEqual(refused.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.LimitsExceeded")
        # A client in another process is not held back by this one's servers.
        client = subprocess.Popen([sys.executable, "-c", self.CLIENT, ""],
                                  stdout=subprocess.PIPE, text=True)
        try:
            other_pid = int(client.stdout.readline().split()[0])
            self.assertTrue(pid_alive(other_pid))
        finally:
            client.send_signal(signal.SIGKILL)
            client.wait()
            client.stdout.close()
        for bus in buses:
            bus.close()
        self.assertTrue(wait_until(lambda: not any(pid_alive(p) for p in pids), 20))

    def test_a_server_beside_a_running_window_logs_to_files_of_its_own(self):
        # The user's window holds the application's log files; a server must neither wait
        # on a box about them nor go without a log.
        window = subprocess.Popen([os.path.join(BIN, "sendra")], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            held = os.path.join(self.tmp, "log", "sendra_1.log")
            self.assertTrue(wait_until(lambda: os.path.exists(held), 20))
            client = subprocess.Popen([sys.executable, "-c", self.CLIENT, ""],
                                      stdout=subprocess.PIPE, text=True)
            try:
                pid, name = client.stdout.readline().split()
                self.assertTrue(wait_until(lambda: self.server_log(name), 10),
                                "the server %s wrote no log of its own" % pid)
                with open(held, errors="replace") as f:
                    self.assertNotIn("Automation client: " + name, f.read())
            finally:
                client.send_signal(signal.SIGKILL)
                client.wait()
                client.stdout.close()
        finally:
            window.terminate()
            window.wait(20)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "inner":
        del sys.argv[1]
        unittest.main(verbosity=2)
    else:
        sys.exit(outer())
