#!/usr/bin/env bash
# The demo itself, on an existing build: bin directory as the first argument.
set -euo pipefail
bin=${1:-build/bin}
echo "demo: the suite is being built up; programs built so far:"
ls "$bin" 2>/dev/null || true
