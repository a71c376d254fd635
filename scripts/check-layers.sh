#!/usr/bin/env bash
# Fails when an include points up a layer, or when code outside platform/ includes an
# operating-system header. The layers (lowest first; a folder may include its own headers
# and those of every folder before it):
#   platform <- sendra/log <- sendra/serial <- sendra/xfer <- sendra/cradle <- sendra/engine
#   <- sendra/worker <- sendra (sendra_app) <- sendra/window, sendra/ui <- sendra/main.cpp
# The other programs sit beside that chain: veltrix-sim on platform, log, serial and its own
# emulator; docktune on platform and the serial layer; netsetup and upgrader on platform.
# See docs/architecture.md.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import os
import re
import sys

CHAIN = [
    ["platform"],
    ["sendra/log"],
    ["sendra/serial"],
    ["sendra/xfer"],
    ["sendra/cradle"],
    ["sendra/engine"],
    ["sendra/worker"],
    ["sendra"],
    ["sendra/window", "sendra/ui"],
    ["sendra/main.cpp"],  # the program itself: it puts the window on the start-up layer
]

allowed = {}
below = []
for rank in CHAIN:
    for component in rank:
        allowed[component] = set(below) | set(rank)
    below += rank

LOW = {"platform", "sendra/log", "sendra/serial"}
allowed.update({
    "sim/emu": {"platform", "sim/emu"},
    "sim/emuline": LOW | {"sim/emu", "sim/emuline"},
    "sim": LOW | {"sim/emu", "sim/emuline", "sim"},
    "docktune": {"platform", "sendra/serial", "docktune"},
    "netsetup": {"platform", "netsetup"},
    "upgrader": {"platform", "upgrader"},
})
COMPONENTS = sorted(allowed, key=len, reverse=True)
ROOTS = ["platform", "sendra", "sim", "docktune", "netsetup", "upgrader"]

# Headers of the operating system (POSIX and Linux); only platform/ may include them.
OS_HEADER = re.compile(
    r"^(unistd|poll|fcntl|termios|dirent|pthread|signal|dlfcn|pwd|grp|errno|spawn|pty|"
    r"ifaddrs|netdb|syslog|utmp|glob|fnmatch|libgen|semaphore|mqueue|sched|"
    r"sys/.*|netinet/.*|arpa/.*|linux/.*|asm/.*|net/.*|bits/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def component_of(path):
    """The component a source path or an include path belongs to, or None."""
    for component in COMPONENTS:
        if path == component or path.startswith(component + "/"):
            # sendra/<folder>/... that is no layer of its own is an unknown folder.
            if component == "sendra" and "/" in path[len("sendra/"):]:
                return "sendra/" + path.split("/")[1] + "?"
            return component
    return None


failures = []
for root in ROOTS:
    for directory, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            path = os.path.join(directory, name)
            source = component_of(path)
            if source is None:
                continue
            if source.endswith("?"):
                failures.append(f"{path}: folder {source[:-1]} has no layer in scripts/check-layers.sh")
                continue
            with open(path, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    if kind == "<":
                        if source != "platform" and OS_HEADER.match(header):
                            failures.append(f"{path}:{number}: includes <{header}>, an operating-system header outside platform/")
                        continue
                    target = component_of(header)
                    if target is None or "/" not in header:
                        continue  # a header of its own folder, or of a library
                    if target.endswith("?") or target not in allowed[source]:
                        failures.append(f"{path}:{number}: {source} includes \"{header}\" of a higher or unrelated layer")

for failure in failures:
    print(failure, file=sys.stderr)
if failures:
    print(f"check-layers: {len(failures)} include(s) break the layers (see docs/architecture.md)", file=sys.stderr)
    sys.exit(1)
print("check-layers: every include points down")
EOF
