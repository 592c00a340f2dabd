#!/usr/bin/env bash
# Runs bench_kestping_start: as root, in a network namespace of its own with only loopback, a
# Wine prefix and a virtual display of its own, its wineserver started inside (Wine sends the
# echo requests from there). Build first (scripts/bench.sh or scripts/build.sh).
# Usage: bench/kestping/start-time.sh [runs]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if [ "$(id -u)" -ne 0 ]; then echo "start-time: needs root for the network namespace"; exit 1; fi
if [ "${1:-}" != --inside ]; then
  exec unshare --net bash -c 'ip link set lo up && exec bash "$0" --inside "$@"' "$0" "$@"
fi
shift
export WINEPREFIX="$root/build/wineprefix-bench-kestping" LANG=C.UTF-8
source scripts/wine-env.sh
source tests/wine/own-display.sh
own_display 150 190 || { echo "start-time: no free X display in :150..:190"; exit 1; }
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
[ -f "$WINEPREFIX/system.reg" ] || bash tests/wine/prefix-init.sh
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
cd build/bin && TOVREL_BINARY_DIR="$root/build" wine ./bench_kestping_start.exe "$@"
