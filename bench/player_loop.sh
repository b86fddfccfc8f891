#!/usr/bin/env bash
# Benchmark (not a test) of the native wallpaper player, on its own X screen.
#   bench/player_loop.sh path/to/nolu
# For one generated clip (1920x1080 H.264, frame number drawn in its top row)
# it prints, in the same run:
#   1. frames of black or frozen picture around each loop point of the
#      wallpaper (target 0), read from a 60 fps screen capture;
#   2. the CPU the app uses per second of playback, against
#      `gst-launch-1.0 playbin` playing the same file: the ratio app / gst.
# Env: NOLU_BENCH_SECONDS (clip length, default 4), NOLU_BENCH_LOOPS (default 4).
# The executable must provide the player commands and the media service.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/screen.sh
source "$here/bench/screen.sh"
bin="$(realpath "${1:?usage: bench/player_loop.sh path/to/nolu}")"
say() { echo "[bench] $*"; }

for tool in Xvfb openbox ffmpeg gst-launch-1.0 node dbus-run-session; do
  command -v "$tool" >/dev/null || { say "$tool is missing" >&2; exit 1; }
done

work="$(mktemp -d -t nolu-bench.XXXXXX)"
xvfb_pid="" wm_pid=""
cleanup() {
  for pid in "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_screen "$work" || exit 1
export NOLU_BIN="$bin" NOLU_BENCH_WORK="$work"

cd "$here"
dbus-run-session -- node bench/player_loop.mjs
