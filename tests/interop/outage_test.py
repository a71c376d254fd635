"""The real sendra program sends through line outages to the simulator's rb (lrzsz), side by
side.

A batch whose files all arrived: the line dies as the empty header that ends the batch goes
out, so rb never answers it. Every file was confirmed by the ACK of its EOT: sendra must end
with 0 after one wait for the answer, and log that the end of the batch was not taken.

Getting back in step: each outage begins as block 5 of an 8 KiB file goes out, after block 4
was answered, and lasts long enough that rb's NAKs into the dead line are lost; when the line
comes back, sendra's own time-out and rb's meet: the block sendra resends arrives while rb is
purging after its time-out. rb's purge ends after 1000 bytes with a NAK while the block is
still arriving; a sender that resends at once on that NAK lands in rb's next purge, again and
again, until rb gives up. Every outage must end with the file whole and sendra's exit 0.

    outage_test.py            all runs, side by side

Run with Debian's python3; VELTRIX_BIN_DIR names the directory of sendra and veltrix-sim.
"""

import os
import sys
import time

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


# Two files of 128-byte blocks (kind 0 sends 1 KiB blocks only above 1 KiB): the PC's bytes
# are, per file, the header (133), the blocks (133 each) and one EOT (rb ACKs the first), then
# the empty header (133). The outage begins with the empty header's last byte.
BATCH = {"first.bin": 300, "second.bin": 200}
BATCH_BYTES = sum(133 + 133 * ((n + 127) // 128) + 1 for n in BATCH.values()) + 133


def run_batch_end():
    ws = rig.Workspace(prefix="veltrix-outage-")
    try:
        files = {n: rig.content(size, size) for n, size in BATCH.items()}
        for n, data in files.items():
            with open(ws.path("src", n), "wb") as f:
                f.write(data)
        sim = rig.Sim(ws, "--pace", "--latency", "2", "--mode", "receive",
                      "--silence", "60000@%d" % (BATCH_BYTES - 1))
        start = time.monotonic()
        try:
            status = rig.run_sendra(ws, sim.port, ["-y", "-d", ws.path("src")],
                                    [ws.path("src", n) for n in files], timeout=TIMEOUT_S)
        finally:
            sim.close()
        took = time.monotonic() - start
        outcome = rig.judge(status, files, ws.path("inbox"))
        with open(ws.path("log", "sendra_3.log"), errors="replace") as f:
            not_taken = "The end of the batch was not taken" in f.read()
        if outcome == rig.OK and not_taken and took < 30:
            return None
        return "end of batch: sendra %s, %s, end not taken logged: %s, %.0f s\n%s" % (
            status, outcome, not_taken, took, tails(ws))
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
    runs = [lambda ms=ms: run_one(ms) for ms in OUTAGES_MS] + [run_batch_end]
    failed = rig.run_together(runs)
    print("%d of %d runs came through" % (len(runs) - len(failed), len(runs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
