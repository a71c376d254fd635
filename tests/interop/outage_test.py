"""The real sendra program sends through a line outage to the simulator's rb (lrzsz), several
outages side by side. Each outage begins as block 5 of an 8 KiB file goes out, after block 4
was answered, and lasts long enough that rb's NAKs into the dead line are lost; when the line
comes back, sendra's own time-out and rb's meet: the block sendra resends arrives while rb is
purging after its time-out. rb's purge ends after 1000 bytes with a NAK while the block is
still arriving; a sender that resends at once on that NAK lands in rb's next purge, again and
again, until rb gives up. Every outage must end with the file whole and sendra's exit 0.

    outage_test.py            all outages, side by side

Run with Debian's python3; VELTRIX_BIN_DIR names the directory of sendra and veltrix-sim.
"""

import os
import sys
import threading
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transfer_rig as rig  # noqa: E402

SIZE = 8 * 1024
# The PC's bytes before block 5: the header block (133) and four 1 KiB blocks (1029 each).
BEFORE_BLOCK_5 = 133 + 4 * 1029
# Outage lengths (ms) where rb's first NAK after its 5 s wait for block 5 is lost, and
# sendra's resend after its 10 s wait goes through.
OUTAGES_MS = (6500, 8000, 9500)
TIMEOUT_S = 120


def run_one(length_ms):
    """An error text, or None when the file arrived whole and sendra ended with 0."""
    ws = rig.Workspace(prefix="veltrix-outage-")
    try:
        name = "outage.bin"
        data = rig.content(SIZE, length_ms)
        with open(ws.path("src", name), "wb") as f:
            f.write(data)
        sim = rig.Sim(ws, "--pace", "--latency", "2", "--mode", "receive",
                      "--lrzsz-log", ws.path("lrzsz.log"),
                      "--silence", "%d@%d" % (length_ms, BEFORE_BLOCK_5))
        try:
            status = rig.run_sendra(ws, sim.port, ["-y", "-d", ws.path("src")],
                                    [ws.path("src", name)], timeout=TIMEOUT_S, log_level=5)
        finally:
            sim.close()
        outcome = rig.judge(status, {name: data}, ws.path("inbox"))
        if outcome == rig.OK:
            return None
        return "outage of %d ms: sendra %s, %s\n%s" % (length_ms, status, outcome, tails(ws))
    finally:
        ws.close()


def tails(ws):
    out = []
    for path in (ws.path("log", "sendra_3.log"), ws.path("lrzsz.log")):
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                out.append("".join(line for line in f.readlines()[-25:]))
    return "\n".join(out)


def main():
    errors = [None] * len(OUTAGES_MS)

    def one(i, length):
        try:
            errors[i] = run_one(length)
        except Exception:
            errors[i] = traceback.format_exc()

    threads = [threading.Thread(target=one, args=(i, ms)) for i, ms in enumerate(OUTAGES_MS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = [e for e in errors if e]
    for e in failed:
        print(e)
    print("%d of %d outages came through" % (len(errors) - len(failed), len(errors)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
