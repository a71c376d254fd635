"""python3-xmodem (Debian) as an X-Modem peer on standard input and output.

    xmodem_peer.py send FILE [--1k]        send FILE (128-byte blocks, or 1024 with --1k)
    xmodem_peer.py recv FILE [--checksum]  receive into FILE, inviting CRC (or checksum)

Exit status 0 when the library reports success.
"""

import argparse
import logging
import os
import select
import sys

from xmodem import XMODEM


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("role", choices=("send", "recv"))
    ap.add_argument("file")
    ap.add_argument("--1k", dest="one_k", action="store_true")
    ap.add_argument("--checksum", action="store_true")
    args = ap.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    fd_in, fd_out = sys.stdin.fileno(), sys.stdout.fileno()

    def getc(size, timeout=1):
        data = b""
        while len(data) < size:
            ready, _, _ = select.select([fd_in], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(fd_in, size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def putc(data, timeout=1):
        os.write(fd_out, data)
        return len(data)

    modem = XMODEM(getc, putc, mode="xmodem1k" if args.one_k else "xmodem")
    if args.role == "send":
        with open(args.file, "rb") as f:
            ok = modem.send(f, retry=16, timeout=10, quiet=True)
        return 0 if ok else 1
    with open(args.file, "wb") as f:
        received = modem.recv(f, crc_mode=0 if args.checksum else 1, retry=16, timeout=10,
                              quiet=True)
    return 0 if received is not None else 1


if __name__ == "__main__":
    sys.exit(main())
