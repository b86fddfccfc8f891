#!/usr/bin/env bash
# Benchmark (not a test) of what the app costs when it runs all day, on its
# own X screen against the local catalog server:
#   flock /tmp/nolu-e2e.lock bash bench/footprint.sh build-test/nolu
# (the catalog server listens on a fixed port: one run of it, or of the
# end-to-end tests, at a time). In one run, on generated 1080p HEVC clips:
#   1. idle (nothing played yet, every window hidden): CPU and wakeups per
#      second of all the app's processes, and their PSS;
#   2. PSS per process and in total while a clip loops as the wallpaper;
#   3. CPU of the app plus the X server over one whole loop of the clip (its
#      loop crossfade included), against mpv plus the X server on the same clip
#      and sound track;
#   4. a soak: the wallpaper changes clip (a crossfade) every minute; PSS each
#      minute and its growth;
#   5. idle again after the wallpaper was stopped (player torn down).
# Each figure is printed beside its target, as a ratio where it has one.
# Env: NOLU_BENCH_SOAK_MIN (default 10; 60 for the full figure),
#      NOLU_BENCH_CLIP_S (clip length, default 30), NOLU_BENCH_IDLE_S (default 30),
#      NOLU_BENCH_MPV_VO (mpv's video output, default x11: no GL on Xvfb).
# The executable must be a test build (make build-test): the wallpaper is
# driven through the main page's test hooks, the way a click drives it.
# mpv is installed with apt-get when it is missing (as root).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/screen.sh
source "$here/bench/screen.sh"
bin="$(realpath "${1:?usage: bench/footprint.sh path/to/nolu (a test build)}")"
say() { echo "[footprint] $*"; }

if ! command -v mpv >/dev/null; then
  say "installing mpv (the baseline player)"
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive flock /tmp/nolu-apt.lock apt-get install -y -qq --no-install-recommends mpv >/dev/null
  else
    DEBIAN_FRONTEND=noninteractive sudo flock /tmp/nolu-apt.lock apt-get install -y -qq --no-install-recommends mpv >/dev/null
  fi
fi
for tool in Xvfb openbox ffmpeg mpv node dbus-run-session xprop WebKitWebDriver; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

bench_session nolu-footprint
export NOLU_BIN="$bin" NOLU_BENCH_WORK="$work" NOLU_BENCH_XSERVER="$xvfb_pid"

# Clips are made once and kept beside the catalog server's own media.
export NOLU_BENCH_CLIPS="$here/tests/fixtures/state/bench"
cd "$here"
dbus-run-session -- node bench/footprint.mjs
