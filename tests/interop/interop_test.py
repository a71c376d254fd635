"""The real sendra program against every independent X/Y-Modem peer Debian offers: lrzsz
(sb/rb, sx/rx) and python3-xmodem, both directions, over a pty with 0, 2 and 8 ms one-way
latency. sendra opens the pty's slave as a slim cradle's port; the peer sits on the master
through a socket pair. Every file must arrive byte for byte (X-Modem: plus its padding).

    interop_test.py CASE      one row of the table, its three latencies side by side
    interop_test.py --list    the rows

Run with Debian's python3; VELTRIX_BIN_DIR names the directory of sendra.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transfer_rig as rig  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_PEER = ["/usr/bin/python3", os.path.join(HERE, "xmodem_peer.py")]
FAULT_PEER = ["/usr/bin/python3", os.path.join(HERE, "fault_peer.py")]
LATENCIES_MS = (0, 2, 8)

# A batch crossing the 1 KiB block boundary and a file under one small block; X-Modem's one
# file ends inside a block so that its padding is seen.
YMODEM_FILES = {"alpha.bin": 3000, "beta.txt": 130}
# rb spends about two seconds on every file whatever its size: one file where a batch adds
# nothing to what the row is about.
YMODEM_ONE = {"alpha.bin": 3000}
XMODEM_FILES = {"gamma.bin": 2000}
XMODEM_STORED = "xmodem.dat"  # what sendra names a received X-Modem file without a dialog

# name: (sendra's protocol switch, sendra sends?, peer argv, files)
# In the peer's argv FILE stands for the X-Modem file's name and FILES for the batch.
CASES = {
    "ymodem_1k_to_rb": ("-y", True, ["rb"], YMODEM_FILES),
    "ymodem_128_to_rb": ("-yS", True, ["rb"], YMODEM_ONE),
    # rb never invites with G: our sender in the G kind must fall back to acknowledged blocks.
    "ymodem_g_to_rb": ("-yG", True, ["rb"], YMODEM_ONE),
    "xmodem_crc_to_rx": ("-x", True, ["rx", "-c", "FILE"], XMODEM_FILES),
    "xmodem_checksum_to_rx": ("-x", True, ["rx", "FILE"], XMODEM_FILES),
    "xmodem_crc_to_python": ("-x", True, [*PYTHON_PEER, "recv", "FILE"], XMODEM_FILES),
    "xmodem_checksum_to_python": ("-x", True, [*PYTHON_PEER, "recv", "FILE", "--checksum"],
                                  XMODEM_FILES),
    "ymodem_128_from_sb": ("-y", False, ["sb", "FILES"], YMODEM_FILES),
    "ymodem_1k_from_sb": ("-y", False, ["sb", "-k", "FILES"], YMODEM_FILES),
    "ymodem_g_from_sb": ("-yG", False, ["sb", "-k", "FILES"], YMODEM_FILES),
    "xmodem_128_from_sx": ("-x", False, ["sx", "FILE"], XMODEM_FILES),
    "xmodem_1k_from_sx": ("-x", False, ["sx", "-k", "FILE"], XMODEM_FILES),
    "xmodem_128_from_python": ("-x", False, [*PYTHON_PEER, "send", "FILE"], XMODEM_FILES),
    "xmodem_1k_from_python": ("-x", False, [*PYTHON_PEER, "send", "FILE", "--1k"],
                              XMODEM_FILES),
    # Scripted terminals for faults lrzsz shows only by chance: a receiver that rejects the
    # same damaged blocks after 0.95 s of quiet, or at once; one that ACKs the last EOT and
    # then cancels; sb -k whose first header start byte arrives as 0x03.
    "ymodem_1k_to_receiver_quiet_095": (
        "-y", True, [*FAULT_PEER, "recv", "--quiet", "0.95", "--damage", "2,3"], YMODEM_ONE),
    "ymodem_1k_to_receiver_rejecting_at_once": (
        "-y", True, [*FAULT_PEER, "recv", "--quiet", "0", "--damage", "2,3,5"], YMODEM_ONE),
    "ymodem_cancel_after_batch": (
        "-y", True, [*FAULT_PEER, "recv", "--cancel-after-files", "1"], YMODEM_ONE),
    "ymodem_1k_from_sb_damaged_header": (
        "-y", False, [*FAULT_PEER, "relay", "--", "sb", "-k", "FILES"], YMODEM_FILES),
}
# Rows whose right ending is a failure: the receiver cancelled after the file arrived.
EXPECTED_OUTCOME = {"ymodem_cancel_after_batch": rig.CLEAN_FAILURE}

TIMEOUT_S = 60


def peer_argv(template, files):
    argv = []
    for word in template:
        if word == "FILES":
            argv += list(files)
        elif word == "FILE":
            argv.append(next(iter(files)))
        else:
            argv.append(word)
    return argv


def run_case(name, latency_ms):
    """One row at one latency; an error text, or None when every file arrived intact."""
    switch, sendra_sends, template, sizes = CASES[name]
    xmodem = switch == "-x"
    ws = rig.Workspace(prefix="veltrix-interop-")
    line = rig.LatencyPty(latency_ms)
    try:
        files = {n: rig.content(size, hash((name, n)) & 0xFFFF) for n, size in sizes.items()}
        for n, data in files.items():
            with open(ws.path("src", n), "wb") as f:
                f.write(data)
        if sendra_sends:
            # The peer starts once sendra waits for its invitation: an invitation that comes
            # earlier is purged with the line's old bytes, and rx repeats it only after 10 s.
            sendra = rig.start_sendra(ws, line.port, [switch, "-d", ws.path("src")],
                                      [ws.path("src", n) for n in files])
            rig.wait_for_log(ws, sendra, "GetInvitationToSend")
            peer = line.spawn(peer_argv(template, files), cwd=ws.path("dst"))
            status = rig.finish(sendra, TIMEOUT_S)
            peer_status = rig.finish(peer, 10)
            expected = files
        else:
            peer = line.spawn(peer_argv(template, files), cwd=ws.path("src"))
            status = rig.run_sendra(ws, line.port, [switch, "-F", "-d", ws.path("dst")],
                                    timeout=TIMEOUT_S)
            peer_status = rig.finish(peer, 10)
            expected = {XMODEM_STORED: files[next(iter(files))]} if xmodem else files
        outcome = rig.judge(status, expected, ws.path("dst"), xmodem)
        if outcome == EXPECTED_OUTCOME.get(name, rig.OK) and peer_status == 0:
            return None
        return "%s at %d ms: sendra %s, peer %s, %s; files %s\n%s" % (
            name, latency_ms, status, peer_status, outcome, sorted(os.listdir(ws.path("dst"))),
            log_tail(ws))
    finally:
        line.close()
        ws.close()


def log_tail(ws):
    path = ws.path("log", "sendra_3.log")
    if not os.path.exists(path):
        return "(no log)"
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-15:])


def main(argv):
    if argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    name = argv[1]
    failed = rig.run_together([lambda lat=lat: run_case(name, lat) for lat in LATENCIES_MS])
    intact = len(LATENCIES_MS) - len(failed)
    print("%s: %d of %d latencies intact" % (name, intact, len(LATENCIES_MS)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
