#!/usr/bin/env bash
# Puts a runnable release folder together from upgrader/sample and the built programs and
# starts the wizard in it:
#   scripts/upgrader-sample.sh [bin directory] [upgrader arguments, e.g. -d]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
[ $# -gt 0 ] && shift
release=$(mktemp -d /tmp/veltrix-release.XXXXXX)
cp -r "$root/upgrader/sample/." "$release/"
# The wizard reads the settings file beside its own executable, so it is copied, not linked.
cp "$bin/upgrader" "$release/upgrader"
for program in sendra docktune; do
  if [ -x "$bin/$program" ]; then ln -sf "$bin/$program" "$release/veltsys/utils/$program"; fi
done
echo "release folder: $release"
exec "$release/upgrader" "$@"
