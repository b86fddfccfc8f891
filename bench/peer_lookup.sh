#!/usr/bin/env bash
# Benchmark (not a test) of the asset proxy's own-user check: the cost of
# looking up one loopback connection's owner with few and with many sockets
# open, against a scan of /proc/net/tcp measured in the same run.
#   bench/peer_lookup.sh [build dir]   (default: build-bench, made here)
# Env: NOLU_BENCH_CONNECTIONS (default 8000; two descriptors each),
#      NOLU_BENCH_LOOKUPS (default 200).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-bench}"
connections="${NOLU_BENCH_CONNECTIONS:-8000}"
lookups="${NOLU_BENCH_LOOKUPS:-200}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOLU_GTK=OFF -DNOLU_BENCH=ON >/dev/null
fi
cmake --build "$build" --target nolu_bench_peer_lookup | grep -v "^\[" || true
ulimit -n "$(( connections * 2 + 64 ))" 2>/dev/null || true
"$build/bench/nolu_bench_peer_lookup" "$connections" "$lookups"
