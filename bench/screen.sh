# Sourced by the benchmark scripts: an X screen and window manager of their
# own, and private HOME and XDG folders, all under one work folder.
#   start_screen WORK [WxH]   sets DISPLAY, xvfb_pid and wm_pid (the caller
#                             stops them); the screen is 1920x1080 unless given
#   bench_session NAME        a work folder (in $work), the screen and the
#                             catalog server (started unless it runs), all
#                             stopped and removed when the script exits;
#                             needs $here, the source tree
start_screen() {
  local work="$1" size="${2:-1920x1080}"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "[bench] Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"

  mkdir -p "$work/home" "$work/data" "$work/cache" "$work/config" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  export NO_AT_BRIDGE=1 GTK_A11Y=none

  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}

bench_cleanup() {
  [ -n "$fixture_started" ] && bash "$here/scripts/fixture-server.sh" stop >/dev/null 2>&1 || true
  for pid in "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

bench_session() {
  work="$(mktemp -d -t "$1.XXXXXX")"
  xvfb_pid="" wm_pid="" fixture_started=""
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM

  start_screen "$work" || exit 1

  bash "$here/scripts/hosts.sh" >/dev/null
  if ! bash "$here/scripts/fixture-server.sh" status >/dev/null 2>&1; then
    bash "$here/scripts/fixture-server.sh" start >/dev/null
    fixture_started=1
  fi
}
