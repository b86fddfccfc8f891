#!/usr/bin/env bash
# Benchmark (not a test) of the native wallpaper player, on its own X screen.
#   bench/player_loop.sh path/to/nolu
# On a 3840x2160 screen, with clips that draw their frame number in their
# top row, it prints, in the same run:
#   1. for an ordinary clip (1920x1080 H.264, 30 fps): frames of black or
#      frozen picture around each loop point of the wallpaper (target 0), read
#      from a 60 fps screen capture;
#   2. the CPU the app uses per second of playback, against
#      `gst-launch-1.0 playbin` playing the same file: the ratio app / gst;
#   3. for two heavy clips (1920x1080 and 3840x2160, 60 fps HEVC at a high
#      bitrate, 8 s, made once under bench/state), each full screen alone and
#      beside `stress-ng --cpu 8`: frames frozen, the longest hold, the loop
#      points reached, the longest time between them, and whether the picture
#      ever stood still for 8 s or more.
# Env: NOLU_BENCH_SECONDS (ordinary clip length, default 4), NOLU_BENCH_LOOPS
# (default 4), NOLU_BENCH_WATCH (seconds per heavy run, default 32).
# The executable must provide the player commands and the media service.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:?usage: bench/player_loop.sh path/to/nolu}")"
say() { echo "[bench] $*"; }

for tool in Xvfb openbox ffmpeg gst-launch-1.0 node dbus-run-session stress-ng; do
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

# shellcheck source=bench/screen.sh
source "$here/bench/screen.sh"
start_screen "$work" 3840x2160
export NOLU_BIN="$bin" NOLU_BENCH_WORK="$work"

cd "$here"
dbus-run-session -- node bench/player_loop.mjs
