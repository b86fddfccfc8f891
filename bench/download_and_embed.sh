#!/usr/bin/env bash
# Benchmarks (not a test) of the download module and the embed-page server.
#   bench/download_and_embed.sh [build dir]   (default: build-bench, made here)
# 1. Download throughput: the same file from the fixture server, fetched by
#    download_video and by the curl tool into the same directory, in one run;
#    prints both and the ratio (ours / curl). Ours also flushes to disk.
# 2. Embed-page server: requests per second measured by wrk.
# Env: NOLU_BENCH_MB (file size, default 256), NOLU_BENCH_RUNS (default 5),
#      NOLU_BENCH_WRK_CONNECTIONS (default 32), NOLU_BENCH_SECONDS (default 5).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-bench}"
mb="${NOLU_BENCH_MB:-256}"
runs="${NOLU_BENCH_RUNS:-5}"
conns="${NOLU_BENCH_WRK_CONNECTIONS:-32}"
secs="${NOLU_BENCH_SECONDS:-5}"
state="$here/tests/fixtures/state"
say() { echo "[bench] $*"; }

for tool in node curl wrk cmake; do
  command -v "$tool" >/dev/null || { say "$tool is missing (Debian package: $tool)" >&2; exit 1; }
done

# The CA and the update key first: configuring reads the key.
bash "$here/tests/fixtures/server/make-ca.sh"
if [ ! -x "$build/bench/nolu_bench_download" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLU_GTK=OFF -DNOLU_BENCH=ON >/dev/null
fi
cmake --build "$build" --target nolu_bench_download | grep -v "^\[" || true
driver="$build/bench/nolu_bench_download"

bash "$here/scripts/hosts.sh"
blob="$state/media/bench/blob-${mb}m.bin"
if [ ! -s "$blob" ]; then
  mkdir -p "$(dirname "$blob")"
  head -c "$((mb * 1024 * 1024))" /dev/urandom >"$blob.part" && mv "$blob.part" "$blob"
fi

work="$(mktemp -d)"
server_pid=""
proxy_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The fixture server on a free port.
mkfifo "$work/server.out"
NOLU_FIXTURE_PORT=0 node "$here/tests/fixtures/server/server.mjs" >"$work/server.out" &
server_pid=$!
read -r line <"$work/server.out"
port="$(sed -n 's/^{"port":\([0-9]*\)}$/\1/p' <<<"$line")"
[ -n "$port" ] || { say "the fixture server did not start" >&2; exit 1; }
url="https://media.nolu.test:$port/bench/$(basename "$blob")"
bytes="$(stat -c %s "$blob")"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

say "download: $mb MiB over HTTPS, $runs runs each, median time"
# curl alone, and curl followed by a flush to disk as download_video does.
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  curl -sS --fail --cacert "$state/ca.pem" -o "$work/curl.bin" -w '%{time_total}' "$url" >"$work/one.t"
  sync --data "$work/curl.bin"
  end=$(date +%s.%N)
  echo "$(cat "$work/one.t") $(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')"
  rm -f "$work/curl.bin"
done >"$work/curl.all"
cut -d' ' -f1 "$work/curl.all" | median >"$work/curl.t"
cut -d' ' -f2 "$work/curl.all" | median >"$work/curlsync.t"
"$driver" fetch "$url" "$state/ca.pem" "$runs" | awk -v want="$bytes" '$1 != want { print "size mismatch" > "/dev/stderr"; exit 1 } { print $2 }' | median >"$work/ours.t"
awk -v b="$bytes" -v c="$(cat "$work/curl.t")" -v cs="$(cat "$work/curlsync.t")" -v o="$(cat "$work/ours.t")" 'BEGIN {
  printf "[bench] curl:                 %8.1f MiB/s (%.3f s)\n", b / c / 1048576, c
  printf "[bench] curl + flush to disk: %8.1f MiB/s (%.3f s)\n", b / cs / 1048576, cs
  printf "[bench] download_video:       %8.1f MiB/s (%.3f s, flush included)\n", b / o / 1048576, o
  printf "[bench] ratio download_video / curl: %.2f; / (curl + flush): %.2f\n", c / o, cs / o
}'

say "embed-page server: wrk, $conns connections, ${secs}s"
mkfifo "$work/proxy.out" "$work/proxy.in"
"$driver" embed-server <"$work/proxy.in" >"$work/proxy.out" &
proxy_pid=$!
exec 8>"$work/proxy.in"
read -r origin <"$work/proxy.out"
wrk -t 4 -c "$conns" -d "${secs}s" "$origin/youtube-embed/abcdefghijk?autoplay=1" |
  sed -n 's/^\(Requests\/sec:.*\)$/[bench] \1/p; s/^\(.*Socket errors.*\)$/[bench] \1/p; s/^\(.*Non-2xx.*\)$/[bench] \1/p'
exec 8>&-
wait "$proxy_pid" 2>/dev/null || true
proxy_pid=""
