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

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { say "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export NO_AT_BRIDGE=1 GTK_A11Y=none NOLU_BIN="$bin" NOLU_BENCH_WORK="$work"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

cd "$here"
dbus-run-session -- node bench/player_loop.mjs
