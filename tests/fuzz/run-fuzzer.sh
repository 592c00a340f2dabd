#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from its seeds. New inputs go to a fresh
# work folder, never into the tree; an input that breaks a property is kept there and shown.
# Usage: run-fuzzer.sh FUZZER SEED_DIR WORK_DIR SECONDS
set -uo pipefail
fuzzer=$1
seeds=$2
work=$3
seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/found"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/found/" "$work/corpus" "$seeds"
status=$?
for input in "$work"/found/*; do
  [ -e "$input" ] || continue
  echo "input that failed: $input"
  od -A x -t x1z "$input" | head -40
done
exit $status
