#!/usr/bin/env bash
# timed.sh NAME CMD...: runs CMD and prints how long the stage took.
name=$1; shift
start=$(date +%s)
"$@"; rc=$?
echo "[stage] $name: $(( $(date +%s) - start )) s (exit $rc)"
exit $rc
