#!/usr/bin/env bash
# fixture-server.sh start|stop|status
# The local catalog/media/update server (tests/fixtures/server/server.mjs) in
# the background. start makes the CA and the media when missing and returns
# once the server accepts connections. Port: NOLU_FIXTURE_PORT (default 8443).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
state="$here/tests/fixtures/state"
server="$here/tests/fixtures/server/server.mjs"
pidfile="$state/server.pid"
outfile="$state/server.out"
logfile="$state/server.log"
say() { echo "[fixture-server] $*"; }

# The pid of the running server, when the pid file names one that is ours.
running_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF "$server" || return 1
  echo "$pid"
}

# Alive and not a zombie waiting for its parent (init) to reap it.
alive() {
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

port_of_running() {
  sed -n 's/^{"port":\([0-9]*\)}$/\1/p' "$outfile" 2>/dev/null | head -n1
}

start() {
  local pid
  if pid="$(running_pid)"; then
    say "already running (pid $pid, port $(port_of_running))"
    return 0
  fi
  command -v node >/dev/null || { say "node is missing (scripts/install-deps.sh installs it)" >&2; return 1; }
  bash "$here/tests/fixtures/server/make-ca.sh"
  bash "$here/tests/fixtures/media/make-media.sh"
  : >"$outfile"
  NOLU_FIXTURE_PORT="${NOLU_FIXTURE_PORT:-8443}" setsid node "$server" >"$outfile" 2>"$logfile" </dev/null 9>&- &
  pid=$!
  echo "$pid" >"$pidfile"
  # Ready once it prints its port; give up after 15 s or when it exits.
  for _ in $(seq 150); do
    if [ -n "$(port_of_running)" ]; then
      say "running (pid $pid) on https://{catalog,media,updates}.nolu.test:$(port_of_running) (127.0.0.1)"
      return 0
    fi
    alive "$pid" || break
    sleep 0.1
  done
  say "did not start; its log:" >&2
  sed 's/^/  /' "$logfile" >&2 || true
  kill "$pid" 2>/dev/null || true
  rm -f "$pidfile"
  return 1
}

stop() {
  local pid
  if ! pid="$(running_pid)"; then
    rm -f "$pidfile"
    say "not running"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
  say "stopped (pid $pid)"
}

status() {
  local pid
  if pid="$(running_pid)"; then
    say "running (pid $pid, port $(port_of_running))"
  else
    say "not running"
    return 3
  fi
}

mkdir -p "$state"
exec 9>"$state/.server.lock"
flock -w 120 9
case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
