"""Terminals that behave as the fault soak and the interop matrix need, on standard input and
output, beside lrzsz:

    fault_peer.py recv [--quiet S] [--damage N,...] [--cancel-after-files K]
        A Y-Modem receiver (CRC, 128 and 1024-byte blocks) into the current folder. Data
        blocks N,... of every file count as damaged the first time they arrive, so that every
        sender meets the same damage; a damaged block is answered, as rb answers one, with a
        purge until the line has been quiet for S seconds (default 1; 0: at once) and a NAK.
        With --cancel-after-files K it ACKs the EOT of the K-th file and then refuses it after
        all: the file is not stored, and it cancels (CAN CAN) instead of inviting the next
        header.
    fault_peer.py relay -- ARGV...
        Runs ARGV with its standard input and output relayed, and turns the first block start
        (SOH or STX) that ARGV sends into 0x03, as one bit error in a header's start byte.

Exit status: 0 when the batch ended as the peer meant it to, 1 otherwise (relay: ARGV's).
"""

import os
import select
import subprocess
import sys

SOH, STX, EOT, ACK, NAK, CAN, CRC_C = 0x01, 0x02, 0x04, 0x06, 0x15, 0x18, 0x43


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


class Line:
    def __init__(self):
        self.rd, self.wr = sys.stdin.fileno(), sys.stdout.fileno()
        self.pending = bytearray()

    def getc(self, timeout):
        if not self.pending:
            ready, _, _ = select.select([self.rd], [], [], max(0.0, timeout))
            if not ready:
                return None
            data = os.read(self.rd, 4096)
            if not data:
                raise EOFError
            self.pending += data
        return self.pending.pop(0)

    def put(self, *values):
        os.write(self.wr, bytes(values))

    def purge(self, quiet):
        """Reads until the line has been quiet for `quiet` seconds (0: what is there now)."""
        self.pending.clear()
        while self.getc(quiet) is not None:
            self.pending.clear()


def read_block(line, start):
    """The rest of a block after its start byte: (number, data) or None when it is damaged."""
    size = 128 if start == SOH else 1024
    frame = []
    for _ in range(2 + size + 2):
        c = line.getc(1.0)
        if c is None:
            return None
        frame.append(c)
    number, complement, data = frame[0], frame[1], bytes(frame[2:2 + size])
    if number + complement != 0xFF or crc16(data) != (frame[-2] << 8 | frame[-1]):
        return None
    return number, data


def recv(args):
    quiet, damage, cancel_after = 1.0, set(), 0
    i = 0
    while i < len(args):
        if args[i] == "--quiet":
            quiet, i = float(args[i + 1]), i + 2
        elif args[i] == "--damage":
            damage, i = {int(n) for n in args[i + 1].split(",") if n}, i + 2
        elif args[i] == "--cancel-after-files":
            cancel_after, i = int(args[i + 1]), i + 2
        else:
            raise SystemExit("unknown argument %s" % args[i])
    line = Line()
    files = 0
    invitation = CRC_C
    while True:
        # A header.
        line.put(invitation)
        header = None
        for _ in range(10):
            c = line.getc(5.0)
            if c in (SOH, STX):
                header = read_block(line, c)
                if header and header[0] == 0:
                    break
                line.purge(quiet)
                line.put(CRC_C)
            elif c == EOT:
                line.put(ACK)  # our ACK of the last EOT was lost
            elif c is None:
                line.put(CRC_C)
        if not header:
            return 1
        line.put(ACK)
        data = header[1]
        name = data[:data.index(0)].decode("latin-1")
        if not name:
            return 0
        fields = data[data.index(0) + 1:].split(b"\0")[0].split()
        length = int(fields[0]) if fields and int(fields[0]) > 0 else None
        # The data.
        line.put(CRC_C)
        content, expected, seen, errors = bytearray(), 1, set(), 0
        while True:
            c = line.getc(10.0)
            if c == EOT:
                break
            if c in (SOH, STX):
                block = read_block(line, c)
                if block and block[0] == expected & 0xFF and expected in damage \
                        and expected not in seen:
                    seen.add(expected)
                    block = None  # as though a bit error had hit it
                if block and block[0] == expected & 0xFF:
                    content += block[1]
                    expected += 1
                    errors = 0
                    line.put(ACK)
                    continue
                if block and block[0] == (expected - 1) & 0xFF:
                    line.put(ACK)
                    continue
            errors += 1
            if errors >= 10:
                line.put(*([CAN] * 8))
                return 1
            line.purge(quiet)
            line.put(NAK)
        if length is not None:
            content = content[:length]
        files += 1
        line.put(ACK)
        if cancel_after and files >= cancel_after:
            line.put(*([CAN] * 8))
            return 0
        with open(os.path.basename(name), "wb") as f:
            f.write(content)
        invitation = CRC_C


def relay(argv):
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    rd, wr = sys.stdin.fileno(), sys.stdout.fileno()
    out = child.stdout.fileno()
    damaged = False
    open_in = True
    while True:
        ready, _, _ = select.select([out] + ([rd] if open_in else []), [], [], 0.5)
        if rd in ready:
            data = os.read(rd, 4096)
            if not data:
                open_in = False
            else:
                try:
                    child.stdin.write(data)
                    child.stdin.flush()
                except BrokenPipeError:
                    open_in = False
        if out in ready:
            data = bytearray(os.read(out, 4096))
            if not data:
                break
            if not damaged:
                for i, b in enumerate(data):
                    if b in (SOH, STX):
                        data[i] = 0x03
                        damaged = True
                        break
            os.write(wr, data)
    return child.wait()


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "recv":
        try:
            return recv(sys.argv[2:])
        except EOFError:
            return 1
    if len(sys.argv) >= 3 and sys.argv[1] == "relay" and sys.argv[2] == "--":
        return relay(sys.argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
