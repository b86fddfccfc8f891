#!/usr/bin/env bash
# Benchmark (not a test) of the playback engine's idle cost: a simulated week
# of schedule, evaluations and timer wakeups per minute against the plain
# 60-second timer, in the same run.
#   bench/engine_idle.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/web"
npx vitest run --config vitest.bench.config.ts --reporter=dot --silent=false bench/engineIdle.bench.ts 2>&1 | grep -o '\[bench\].*'
