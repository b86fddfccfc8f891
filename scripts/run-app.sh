#!/usr/bin/env bash
# run-app.sh BIN: starts the local catalog server (when this checkout has it)
# and then the app against it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin=${1:-$here/build/nolu}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run needs a graphical session (DISPLAY is not set)." >&2
  exit 1
fi
if [ -x "$here/scripts/fixture-server.sh" ]; then
  bash "$here/scripts/hosts.sh"
  bash "$here/scripts/fixture-server.sh" start
  trap 'bash "$here/scripts/fixture-server.sh" stop' EXIT
fi
"$bin" "${@:2}"
