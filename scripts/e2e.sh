#!/usr/bin/env bash
# End-to-end tests: the real executable under Xvfb + openbox, driven through
# WebKitWebDriver by node's test runner.
# Usage: scripts/e2e.sh path/to/nolu [test files...]   (default: every tests/e2e/*.test.mjs)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:?usage: e2e.sh path/to/nolu [test files...]}")"
shift
files=()
for f in "$@"; do files+=("$(realpath "$f")"); done
[ -x "$bin" ] || { echo "[e2e] not an executable: $bin" >&2; exit 2; }

work="$(mktemp -d -t nolu-e2e.XXXXXX)"
xvfb_pid="" wm_pid="" tests_pid="" fixture_started=""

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
  stop_pid "$wm_pid"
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

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_until 100 wm_running || { cat "$work/openbox.log" >&2; echo "[e2e] openbox did not start" >&2; exit 1; }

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
  setsid dbus-run-session -- node --test "${concurrency[@]}" $run &
  tests_pid=$!
  wait "$tests_pid" || status=$?
  stop_pid "$tests_pid" group
  tests_pid=""
done
exit "$status"
