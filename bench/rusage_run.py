#!/usr/bin/env python3
"""Runs a program and writes the CPU seconds it used (user + system, its own children
included) into a file, so that the CPU of a program started by another one (lrzsz under
socat) can be told apart from its parent's.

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
    with open(out, "w") as f:
        f.write(f"{usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss}\n")
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
