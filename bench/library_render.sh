#!/usr/bin/env bash
# Benchmark (not a test) of the library page's speed with a large catalog, on
# its own X screen against the local catalog server:
#   flock /tmp/nolu-e2e.lock bash bench/library_render.sh build-test/nolu
# (the catalog server listens on a fixed port: one run of it, or of the
# end-to-end tests, at a time). For the fixture's small catalog and for a
# generated one of NOLU_BENCH_VIDEOS videos (default 5000), in the same run:
#   1. time from opening the library page to its first screen of cards;
#   2. time from a click on a sidebar filter to the next painted frame with
#      the new list;
# each as the median of several tries, printed beside the small catalog's
# figure (the ratio) and the target (100 ms).
# The executable must be a test build (make build-test): the catalog's arrival
# is read through the main page's test hooks.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/screen.sh
source "$here/bench/screen.sh"
bin="$(realpath "${1:?usage: bench/library_render.sh path/to/nolu (a test build)}")"
say() { echo "[library] $*"; }

for tool in Xvfb openbox node dbus-run-session xprop curl WebKitWebDriver; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

bench_session nolu-library-bench
export NOLU_BIN="$bin"

cd "$here"
dbus-run-session -- node bench/library_render.mjs
