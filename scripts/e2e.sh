#!/usr/bin/env bash
# End-to-end tests: the real executable under Xvfb + openbox, driven through
# WebKitWebDriver by node's test runner.
# Usage: scripts/e2e.sh path/to/nolu [test files...]   (default: every tests/e2e/*.test.mjs)
# NOLU_E2E_DESKTOP picks the desktop around the app (exported to the tests):
#   openbox (default)  openbox alone
#   xfce               xfwm4 + xfdesktop + xfce4-panel
#   lxde               openbox + pcmanfm --desktop + tint2 (no compositor)
#   icewm              icewm with its own taskbar
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:?usage: e2e.sh path/to/nolu [test files...]}")"
shift
files=()
for f in "$@"; do files+=("$(realpath "$f")"); done
[ -x "$bin" ] || { echo "[e2e] not an executable: $bin" >&2; exit 2; }

work="$(mktemp -d -t nolu-e2e.XXXXXX)"
xvfb_pid="" wm_pid="" tests_pid="" fixture_started="" desktop_pids=() bus_pid=""
export NOLU_E2E_DESKTOP="${NOLU_E2E_DESKTOP:-openbox}"

stop_pid() {  # pid [group]: TERM, a bounded wait, then KILL
  local pid="$1" target="$1"
  [ -n "$pid" ] || return 0
  [ "${2:-}" = group ] && target="-$pid"
  kill -TERM -- "$target" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 -- "$target" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL -- "$target" 2>/dev/null || true
}

cleanup() {
  stop_pid "$tests_pid" group
  [ -n "$fixture_started" ] && bash "$here/scripts/fixture-server.sh" stop >/dev/null 2>&1 || true
  for pid in "${desktop_pids[@]}"; do stop_pid "$pid"; done
  stop_pid "$wm_pid"
  stop_pid "$bus_pid"
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Polls a command for up to $1 tenths of a second.
wait_until() {
  local tries="$1"; shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# A display number the X server picks itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_until 100 test -s "$work/display" || { cat "$work/xvfb.log" >&2; echo "[e2e] Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export NO_AT_BRIDGE=1 GTK_A11Y=none
export NOLU_BIN="$bin"

# A desktop program's own programs (settings daemons) talk over a session bus.
start_session_bus() {
  local address
  address="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 <<<"$address")"
  bus_pid="$(sed -n 2p <<<"$address")"
}

# A desktop program has drawn its desktop window once one is mapped.
desktop_window_mapped() {
  local id
  for id in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DESKTOP && return 0
  done
  return 1
}

start_bg() {  # log-name command...: started in the background, pid kept
  local name="$1"; shift
  "$@" >"$work/$name.log" 2>&1 &
  desktop_pids+=($!)
}

# A few files on the desktop, so the desktop programs draw icons.
mkdir -p "$work/home/Desktop"
for f in notes.txt photos report; do echo "$f" >"$work/home/Desktop/$f"; done
mkdir -p "$work/home/Desktop/photos.d"

case "$NOLU_E2E_DESKTOP" in
  openbox|lxde)
    openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
  xfce)
    start_session_bus
    xfwm4 --compositor=off >"$work/wm.log" 2>&1 & ;;
  icewm)
    icewm --replace >"$work/wm.log" 2>&1 & ;;
  *) echo "[e2e] unknown NOLU_E2E_DESKTOP: $NOLU_E2E_DESKTOP" >&2; exit 2 ;;
esac
wm_pid=$!
wait_until 100 wm_running || { cat "$work/wm.log" >&2; echo "[e2e] $NOLU_E2E_DESKTOP did not start" >&2; exit 1; }
case "$NOLU_E2E_DESKTOP" in
  lxde)
    start_bg pcmanfm pcmanfm --desktop
    start_bg tint2 tint2
    wait_until 150 desktop_window_mapped pcmanfm || { echo "[e2e] pcmanfm drew no desktop" >&2; exit 1; } ;;
  xfce)
    # The panel's default layout, so it does not ask on its first start.
    xfconf="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$xfconf" && cp /etc/xdg/xfce4/panel/default.xml "$xfconf/xfce4-panel.xml"
    start_bg xfdesktop xfdesktop
    start_bg xfce4-panel xfce4-panel
    wait_until 150 desktop_window_mapped xfdesktop || { echo "[e2e] xfdesktop drew no desktop" >&2; exit 1; } ;;
esac

# The local catalog, media and update hosts the app's deployment points at.
bash "$here/scripts/hosts.sh" >/dev/null
if ! bash "$here/scripts/fixture-server.sh" status >/dev/null 2>&1; then
  bash "$here/scripts/fixture-server.sh" start >/dev/null
  fixture_started=1
fi

# One app at a time: a second instance on the same display would only hand
# "reopen" to the first. Older node runs test files in parallel, so there the
# files go one by one.
cd "$here"
[ "${#files[@]}" -gt 0 ] || files=(tests/e2e/*.test.mjs)
if node --test-concurrency=1 --version >/dev/null 2>&1; then
  runs=("${files[*]}")
  concurrency=(--test-concurrency=1)
else
  runs=("${files[@]}")
  concurrency=()
fi

status=0
for run in "${runs[@]}"; do
  # Its own process group, so the driver and the app go with it whatever happens.
  # shellcheck disable=SC2086  # a run is one file or, with one runner, all of them
  setsid dbus-run-session -- node --test --test-timeout=300000 "${concurrency[@]}" $run &
  tests_pid=$!
  wait "$tests_pid" || status=$?
  stop_pid "$tests_pid" group
  tests_pid=""
done
exit "$status"
