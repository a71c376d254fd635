#!/usr/bin/env python3
"""Runs a program and writes the CPU seconds it used (user + system, its own children
included), its peak RSS in KiB and its exit status into a file, so that a program started by
another one (lrzsz under socat, whose own status reflects its relay) can be judged alone.

    python3 bench/rusage_run.py OUT PROGRAM [ARG]...

Exits with the program's exit status.
"""

import os
import sys


def main():
    if len(sys.argv) < 3:
        print("usage: rusage_run.py OUT PROGRAM [ARG]...", file=sys.stderr)
        return 2
    out, argv = sys.argv[1], sys.argv[2:]
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    with open(out, "w") as f:
        f.write(f"{usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss} {code}\n")
    return code


if __name__ == "__main__":
    sys.exit(main())
